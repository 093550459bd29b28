// The messages a board sends, taken in order, but none while the bytes the page has sent wait to
// go out: while the WebSocket's `bufferedAmount` is above `high`, each message is held, and the
// held ones are taken once it has fallen to `low` (looked at every `pollMs`, since the WebSocket
// says nothing when it falls). So a board that asks faster than it reads the answers gets no more
// answers until it reads them. A board that goes on sending meanwhile fills the hold: past
// `holdLimit` bytes the call is ended (`end()`), rather than the page growing for ever.
export function heldWhileSending({
  socket,
  take,
  end,
  high = 64 * 1024,
  low = 16 * 1024,
  holdLimit = 16 * 1024 * 1024,
  pollMs = 20,
}) {
  const held = [];
  let heldBytes = 0;
  let polling = null;
  let ended = false;

  const takeHeld = () => {
    while (held.length > 0 && socket.bufferedAmount <= high) {
      const bytes = held.shift();
      heldBytes -= bytes.length;
      take(bytes);
    }
  };

  const poll = () => {
    polling = null;
    if (ended) return;
    if (socket.bufferedAmount <= low) takeHeld();
    if (held.length > 0) polling = setTimeout(poll, pollMs);
  };

  // One message from the board.
  const receive = (bytes) => {
    if (ended) return;
    if (held.length === 0 && socket.bufferedAmount <= high) {
      take(bytes);
      return;
    }
    held.push(bytes);
    heldBytes += bytes.length;
    if (heldBytes > holdLimit) {
      ended = true;
      held.length = 0;
      heldBytes = 0;
      end();
      return;
    }
    if (polling === null) polling = setTimeout(poll, pollMs);
  };

  // The connection has closed: what is held is taken at once, its answers going nowhere.
  const closed = () => {
    if (polling !== null) clearTimeout(polling);
    polling = null;
    if (ended) return;
    ended = true;
    while (held.length > 0) take(held.shift());
    heldBytes = 0;
  };

  return { receive, closed };
}
