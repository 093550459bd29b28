// The caller's side of telnet, as much as the show needs and nothing more: the server's offers of
// ECHO, SUPPRESS-GO-AHEAD and BINARY are taken, BINARY both ways, the window size (NAWS) is sent
// at once and on every resize, the terminal type is given when asked; every other option is
// refused. Data bytes 255 are doubled going out and undoubled coming in; Enter goes out as
// CR NUL. Bytes in, bytes out: the page joins it to the terminal and the WebSocket.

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

// A subnegotiation this long or longer is not one the show sends: it is dropped.
const SUBNEGOTIATION_LIMIT = 64;

// `send(bytes)` writes to the connection; `show(bytes)` gives the data the server sent to the
// terminal; `size()` is the terminal's { cols, rows }.
export function telnetCaller({ send, show, size, terminalType = 'xterm-256color' }) {
  const theirsOn = new Set();
  const oursOn = new Set();
  let state = 'data';
  let verb = 0;
  let subnegotiation = [];

  const command = (...bytes) => send(Uint8Array.from([IAC, ...bytes]));

  // A subnegotiation's bytes, with 255 doubled as it must be inside one too.
  const subnegotiate = (option, bytes) => {
    const out = [IAC, SB, option];
    for (const byte of bytes) {
      out.push(byte);
      if (byte === IAC) out.push(IAC);
    }
    out.push(IAC, SE);
    send(Uint8Array.from(out));
  };

  const sendWindowSize = () => {
    const { cols, rows } = size();
    subnegotiate(WINDOW_SIZE, [cols >> 8, cols & 255, rows >> 8, rows & 255]);
  };

  // Answers only a change of state, so that two sides never answer each other for ever.
  const negotiate = (received, option) => {
    if (received === WILL) {
      if (theirsOn.has(option)) return;
      if (THEIRS.has(option)) {
        theirsOn.add(option);
        command(DO, option);
      } else {
        command(DONT, option);
      }
    } else if (received === WONT) {
      if (theirsOn.delete(option)) command(DONT, option);
    } else if (received === DO) {
      if (oursOn.has(option)) return;
      if (OURS.has(option)) {
        oursOn.add(option);
        command(WILL, option);
        if (option === WINDOW_SIZE) sendWindowSize();
      } else {
        command(WONT, option);
      }
    } else if (received === DONT) {
      if (oursOn.delete(option)) command(WONT, option);
    }
  };

  const subnegotiated = (bytes) => {
    if (
      bytes[0] === TERMINAL_TYPE &&
      bytes[1] === TERMINAL_TYPE_SEND &&
      oursOn.has(TERMINAL_TYPE)
    ) {
      subnegotiate(TERMINAL_TYPE, [TERMINAL_TYPE_IS, ...new TextEncoder().encode(terminalType)]);
    }
  };

  // The bytes of one WebSocket message: commands may be split across messages anywhere.
  const receive = (bytes) => {
    const data = [];
    for (const byte of bytes) {
      switch (state) {
        case 'data':
          if (byte === IAC) state = 'command';
          else data.push(byte);
          break;
        case 'command':
          if (byte === IAC) {
            data.push(IAC);
            state = 'data';
          } else if (byte >= WILL) {
            verb = byte;
            state = 'option';
          } else if (byte === SB) {
            subnegotiation = [];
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
          else if (subnegotiation.length < SUBNEGOTIATION_LIMIT) subnegotiation.push(byte);
          break;
        case 'subnegotiation command':
          if (byte === SE) {
            if (subnegotiation.length < SUBNEGOTIATION_LIMIT) subnegotiated(subnegotiation);
            state = 'data';
          } else {
            if (byte === IAC && subnegotiation.length < SUBNEGOTIATION_LIMIT) {
              subnegotiation.push(IAC);
            }
            state = 'subnegotiation';
          }
          break;
      }
    }
    if (data.length > 0) show(Uint8Array.from(data));
  };

  // What the terminal sends for the keys typed, as text: UTF-8, with CR as CR NUL.
  const type = (text) => {
    const out = [];
    for (const byte of new TextEncoder().encode(text)) {
      out.push(byte);
      if (byte === IAC) out.push(IAC);
      else if (byte === 13) out.push(0);
    }
    if (out.length > 0) send(Uint8Array.from(out));
  };

  // The terminal has a new size: the server hears of it once it has asked for sizes.
  const resized = () => {
    if (oursOn.has(WINDOW_SIZE)) sendWindowSize();
  };

  return { receive, type, resized };
}
