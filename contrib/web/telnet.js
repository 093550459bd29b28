// The caller's side of telnet, as much as the show needs and nothing more: the server's offers of
// ECHO, SUPPRESS-GO-AHEAD and BINARY are taken, BINARY both ways, the window size (NAWS) is sent
// at once and on every resize, the terminal type is given when asked; every other option is
// refused. Data bytes 255 are doubled going out and undoubled coming in; Enter goes out as
// CR NUL. Bytes in, bytes out: the page joins it to the terminal and the WebSocket.
//
// What a message costs is bounded by the message: its data is decoded into one array of its own
// length, and its answers go out together in one send, never more bytes than it holds but for
// one window size and one terminal type. A request for the state an option is in already is not
// answered (RFC 1143), and the terminal type is given at most twice each time the option is
// turned on, so a server repeating requests gets nothing more for them.

const IAC = 255;
const DONT = 254;
const DO = 253;
const WONT = 252;
const WILL = 251;
const SB = 250;
const SE = 240;

const BINARY = 0;
const ECHO = 1;
const SUPPRESS_GO_AHEAD = 3;
const TERMINAL_TYPE = 24;
const WINDOW_SIZE = 31;

const TERMINAL_TYPE_IS = 0;
const TERMINAL_TYPE_SEND = 1;

// Options the server may do (its WILL is answered DO) and that we do (its DO is answered WILL).
const THEIRS = new Set([BINARY, ECHO, SUPPRESS_GO_AHEAD]);
const OURS = new Set([BINARY, TERMINAL_TYPE, WINDOW_SIZE]);

// A subnegotiation longer than this is not one the show sends: it is dropped.
const SUBNEGOTIATION_LIMIT = 64;

// The terminal type is given for the server's first SEND and once more for a second, the same
// name again, which tells a server going through a client's list of names that it has ended.
const TERMINAL_TYPE_ANSWERS = 2;

// Bytes gathered to go out together, in an array made once with room for `capacity` of them; it
// grows (doubling) only if a caller's count was short.
function outgoing(capacity) {
  let bytes = new Uint8Array(capacity);
  let length = 0;
  const push = (...more) => {
    if (length + more.length > bytes.length) {
      const larger = new Uint8Array(Math.max(bytes.length * 2, length + more.length));
      larger.set(bytes.subarray(0, length));
      bytes = larger;
    }
    bytes.set(more, length);
    length += more.length;
  };
  return { push, bytes: () => bytes.subarray(0, length) };
}

// A subnegotiation's bytes, given to `push`, with 255 doubled as it must be inside one too.
function subnegotiation(push, option, bytes) {
  push(IAC, SB, option);
  for (const byte of bytes) {
    if (byte === IAC) push(IAC, IAC);
    else push(byte);
  }
  push(IAC, SE);
}

// `send(bytes)` writes to the connection; `show(bytes)` gives the data the server sent to the
// terminal; `size()` is the terminal's { cols, rows }.
export function telnetCaller({ send, show, size, terminalType = 'xterm-256color' }) {
  const theirsOn = new Set();
  const oursOn = new Set();
  const terminalTypeName = new TextEncoder().encode(terminalType);
  let terminalTypeAnswers = 0;
  let state = 'data';
  let verb = 0;
  // The subnegotiation being received, and whether it has grown past the limit.
  const received = new Uint8Array(SUBNEGOTIATION_LIMIT);
  let receivedLength = 0;
  let overlong = false;
  const keep = (byte) => {
    if (receivedLength < SUBNEGOTIATION_LIMIT) received[receivedLength++] = byte;
    else overlong = true;
  };

  // The answers of the message being decoded, made at its first answer, and the two that go out
  // at most once in it. Each answer but those two is three bytes, for the three of a request in
  // the message or, for the first, begun in the one before it: room for the message's length,
  // two bytes more and the two at their longest, every byte of them doubled, is room enough.
  let answers = null;
  let answerRoom = 0;
  const answer = (...bytes) => {
    answers ??= outgoing(answerRoom);
    answers.push(...bytes);
  };
  const mostRoomBeyondMessage = 2 + (3 + 2 * 4 + 2) + (3 + 2 * (1 + terminalTypeName.length) + 2);
  let windowSizeDue = false;
  let terminalTypeDue = false;

  const windowSize = (push) => {
    const { cols, rows } = size();
    subnegotiation(push, WINDOW_SIZE, [cols >> 8, cols & 255, rows >> 8, rows & 255]);
  };

  // Answers only a change of state, so that two sides never answer each other for ever.
  const negotiate = (request, option) => {
    if (request === WILL) {
      if (theirsOn.has(option)) return;
      if (THEIRS.has(option)) {
        theirsOn.add(option);
        answer(IAC, DO, option);
      } else {
        answer(IAC, DONT, option);
      }
    } else if (request === WONT) {
      if (theirsOn.delete(option)) answer(IAC, DONT, option);
    } else if (request === DO) {
      if (oursOn.has(option)) return;
      if (OURS.has(option)) {
        oursOn.add(option);
        answer(IAC, WILL, option);
        if (option === WINDOW_SIZE) windowSizeDue = true;
        if (option === TERMINAL_TYPE) terminalTypeAnswers = 0;
      } else {
        answer(IAC, WONT, option);
      }
    } else if (request === DONT) {
      if (oursOn.delete(option)) answer(IAC, WONT, option);
    }
  };

  const subnegotiated = () => {
    if (
      received[0] === TERMINAL_TYPE &&
      received[1] === TERMINAL_TYPE_SEND &&
      oursOn.has(TERMINAL_TYPE) &&
      !terminalTypeDue &&
      terminalTypeAnswers < TERMINAL_TYPE_ANSWERS
    ) {
      terminalTypeDue = true;
      ++terminalTypeAnswers;
    }
  };

  // The bytes of one WebSocket message: commands may be split across messages anywhere.
  const receive = (bytes) => {
    if (state === 'data' && bytes.indexOf(IAC) < 0) {
      if (bytes.length > 0) show(bytes);
      return;
    }
    const data = new Uint8Array(bytes.length);
    let dataLength = 0;
    answers = null;
    answerRoom = bytes.length + mostRoomBeyondMessage;
    for (const byte of bytes) {
      switch (state) {
        case 'data':
          if (byte === IAC) state = 'command';
          else data[dataLength++] = byte;
          break;
        case 'command':
          if (byte === IAC) {
            data[dataLength++] = IAC;
            state = 'data';
          } else if (byte >= WILL) {
            verb = byte;
            state = 'option';
          } else if (byte === SB) {
            receivedLength = 0;
            overlong = false;
            state = 'subnegotiation';
          } else {
            state = 'data'; // NOP, GA and the other one-byte commands mean nothing here
          }
          break;
        case 'option':
          negotiate(verb, byte);
          state = 'data';
          break;
        case 'subnegotiation':
          if (byte === IAC) state = 'subnegotiation command';
          else keep(byte);
          break;
        case 'subnegotiation command':
          if (byte === SE) {
            if (!overlong) subnegotiated();
            state = 'data';
          } else {
            if (byte === IAC) keep(IAC);
            state = 'subnegotiation';
          }
          break;
      }
    }
    if (windowSizeDue && oursOn.has(WINDOW_SIZE)) windowSize(answer);
    if (terminalTypeDue && oursOn.has(TERMINAL_TYPE)) {
      subnegotiation(answer, TERMINAL_TYPE, [TERMINAL_TYPE_IS, ...terminalTypeName]);
    }
    windowSizeDue = false;
    terminalTypeDue = false;
    if (answers !== null) send(answers.bytes());
    answers = null;
    if (dataLength > 0) show(data.subarray(0, dataLength));
  };

  // What the terminal sends for the keys typed, as text: UTF-8, with CR as CR NUL.
  const type = (text) => {
    const typed = new TextEncoder().encode(text);
    const out = new Uint8Array(typed.length * 2);
    let length = 0;
    for (const byte of typed) {
      out[length++] = byte;
      if (byte === IAC) out[length++] = IAC;
      else if (byte === 13) out[length++] = 0;
    }
    if (length > 0) send(out.subarray(0, length));
  };

  // The terminal has a new size: the server hears of it once it has asked for sizes.
  const resized = () => {
    if (!oursOn.has(WINDOW_SIZE)) return;
    const out = outgoing(3 + 2 * 4 + 2);
    windowSize(out.push);
    send(out.bytes());
  };

  return { receive, type, resized };
}
