// One call to the board in the browser: xterm.js draws the show, telnet.js speaks telnet with the
// board's telnet service through a WebSocket bridge (websockify), flow.js holds the board's
// messages while the page's answers wait to go out, and the line under the terminal says when the
// call has ended, or that the board did not answer.
import { Terminal } from './xterm/xterm.mjs';
import { heldWhileSending } from './flow.js';
import { telnetCaller } from './telnet.js';

// The show is 80 x 25; a larger window gives a larger terminal, a smaller one scrolls the page.
const MIN_COLS = 80;
const MIN_ROWS = 25;

const callState = document.getElementById('call-state');
const frame = document.getElementById('terminal');

// The bridge's address: `?ws=URL` (ws:, wss:, or a path), else the page's own folder, where
// websockify serves both the page and the bridge. Only the page's own host is called, so that a
// link cannot show another server's stream under this board's address.
function bridgeAddress() {
  const asked = new URLSearchParams(location.search).get('ws');
  let url;
  try {
    url = new URL(asked ?? '.', location.href);
  } catch {
    return null;
  }
  if (url.protocol === 'http:') url.protocol = 'ws:';
  else if (url.protocol === 'https:') url.protocol = 'wss:';
  if (url.protocol !== 'ws:' && url.protocol !== 'wss:') return null;
  if (url.hostname !== location.hostname) return null;
  return url;
}

const term = new Terminal({
  cols: MIN_COLS,
  rows: MIN_ROWS,
  scrollback: 0,
  fontFamily: getComputedStyle(document.body).fontFamily,
  fontSize: 16,
  lineHeight: 1,
  letterSpacing: 0,
  theme: { background: '#000000' },
});
term.open(frame);
// Read by the page's tests: the terminal's buffer is what the caller sees.
window.term = term;

// As many cells as the window holds, measured on the terminal's own screen.
function fitToWindow() {
  const screen = frame.querySelector('.xterm-screen');
  if (!screen) return;
  const { width, height } = screen.getBoundingClientRect();
  const cellWidth = width / term.cols;
  const cellHeight = height / term.rows;
  if (!(cellWidth > 0 && cellHeight > 0)) return;
  const spareWidth = window.innerWidth - (frame.offsetWidth - width);
  const spareHeight = window.innerHeight - (frame.offsetHeight - height) - callState.offsetHeight;
  const cols = Math.max(MIN_COLS, Math.floor(spareWidth / cellWidth));
  const rows = Math.max(MIN_ROWS, Math.floor(spareHeight / cellHeight));
  if (cols !== term.cols || rows !== term.rows) term.resize(cols, rows);
}
fitToWindow();
window.addEventListener('resize', fitToWindow);

function ended(text) {
  callState.textContent = text;
  term.options.disableStdin = true;
  term.options.cursorBlink = false;
}

const address = bridgeAddress();
if (address === null) {
  ended('The call could not be made: this page calls only its own host.');
} else {
  const socket = new WebSocket(address);
  socket.binaryType = 'arraybuffer';
  // The board has answered once a byte of it has come: a bridge that cannot reach it closes the
  // WebSocket before any.
  let answered = false;
  const caller = telnetCaller({
    send: (bytes) => {
      if (socket.readyState === WebSocket.OPEN) socket.send(bytes);
    },
    show: (bytes) => term.write(bytes),
    size: () => ({ cols: term.cols, rows: term.rows }),
  });
  const messages = heldWhileSending({
    socket,
    take: (bytes) => caller.receive(bytes),
    end: () => socket.close(),
  });
  socket.addEventListener('message', (event) => {
    answered = true;
    messages.receive(new Uint8Array(event.data));
  });
  // Said once the terminal has drawn everything the call sent.
  socket.addEventListener('close', () => {
    messages.closed();
    term.write(new Uint8Array(0), () =>
      ended(answered ? 'The call has ended.' : 'The board did not answer.'),
    );
  });
  term.onData((text) => caller.type(text));
  term.onResize(() => caller.resized());
  term.focus();
}
