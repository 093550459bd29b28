// The web page's telnet layer, fed the bytes a telnet server sends: what it answers, what it
// gives the terminal, what it sends for keys and sizes.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { telnetCaller } from '../../contrib/web/telnet.js';

const IAC = 255;
const [DONT, DO, WONT, WILL, SB, SE] = [254, 253, 252, 251, 250, 240];
const [BINARY, ECHO, SGA, TTYPE, NAWS] = [0, 1, 3, 24, 31];
const LINEMODE = 34;
const STATUS = 5;

// A caller whose output and terminal are recorded; `cols` and `rows` can be changed.
function caller(cols = 80, rows = 25) {
  const sent = [];
  const shown = [];
  const terminal = { cols, rows };
  const telnet = telnetCaller({
    send: (bytes) => sent.push(...bytes),
    show: (bytes) => shown.push(...bytes),
    size: () => ({ ...terminal }),
  });
  const take = () => sent.splice(0);
  return { telnet, sent, shown, terminal, take };
}

const ascii = (text) => [...new TextEncoder().encode(text)];

// The offers the show makes at connect, as it sends them.
const SHOW_OFFERS = [
  [IAC, WILL, ECHO],
  [IAC, WILL, SGA],
  [IAC, WILL, BINARY],
  [IAC, DO, BINARY],
  [IAC, DO, NAWS],
  [IAC, DO, TTYPE],
];

test('the show offers are answered: its options taken, the size and the terminal type given', () => {
  const c = caller(80, 25);
  c.telnet.receive(Uint8Array.from(SHOW_OFFERS.flat()));
  assert.deepEqual(c.take(), [
    ...[IAC, DO, ECHO],
    ...[IAC, DO, SGA],
    ...[IAC, DO, BINARY],
    ...[IAC, WILL, BINARY],
    ...[IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE],
    ...[IAC, WILL, TTYPE],
  ]);
  c.telnet.receive(Uint8Array.from([IAC, SB, TTYPE, 1, IAC, SE]));
  assert.deepEqual(c.take(), [IAC, SB, TTYPE, 0, ...ascii('xterm-256color'), IAC, SE]);
  assert.deepEqual(c.shown, [], 'nothing of the negotiation reaches the terminal');
});

test('every other option is refused, and an answered state is never answered again', () => {
  const cases = [
    { name: 'their LINEMODE', offer: [IAC, WILL, LINEMODE], answer: [IAC, DONT, LINEMODE] },
    { name: 'our LINEMODE', offer: [IAC, DO, LINEMODE], answer: [IAC, WONT, LINEMODE] },
    { name: 'our ECHO', offer: [IAC, DO, ECHO], answer: [IAC, WONT, ECHO] },
    { name: 'their STATUS', offer: [IAC, WILL, STATUS], answer: [IAC, DONT, STATUS] },
    { name: 'a repeated WILL ECHO', offer: [IAC, WILL, ECHO, IAC, WILL, ECHO], answer: [IAC, DO, ECHO] },
    { name: 'WONT of an option never on', offer: [IAC, WONT, SGA], answer: [] },
    { name: 'DONT of an option never on', offer: [IAC, DONT, NAWS], answer: [] },
    { name: 'WILL then WONT ECHO', offer: [IAC, WILL, ECHO, IAC, WONT, ECHO], answer: [IAC, DO, ECHO, IAC, DONT, ECHO] },
    { name: 'DO then DONT BINARY', offer: [IAC, DO, BINARY, IAC, DONT, BINARY], answer: [IAC, WILL, BINARY, IAC, WONT, BINARY] },
    { name: 'TTYPE SEND before DO TTYPE', offer: [IAC, SB, TTYPE, 1, IAC, SE], answer: [] },
  ];
  for (const { name, offer, answer } of cases) {
    const c = caller();
    c.telnet.receive(Uint8Array.from(offer));
    assert.deepEqual(c.take(), answer, name);
  }
});

test('data reaches the terminal with IAC IAC as one 255 and commands cut out, split anywhere', () => {
  const stream = [
    ...ascii('a'),
    ...[IAC, IAC],
    ...[IAC, WILL, ECHO],
    ...ascii('b'),
    ...[IAC, 241], // NOP
    ...[IAC, SB, 99, 1, IAC, IAC, 2, IAC, SE], // a subnegotiation of an option never taken
    ...[0xe2, 0x96, 0x88], // a block, in UTF-8, for the terminal to decode
    ...[IAC, SB, TTYPE, 1, IAC, SE],
    ...ascii('c'),
  ];
  const whole = caller();
  whole.telnet.receive(Uint8Array.from(stream));
  // Cut at every byte: the answers and the data are the same as for the stream in one piece.
  for (let cut = 0; cut <= stream.length; ++cut) {
    const c = caller();
    c.telnet.receive(Uint8Array.from(stream.slice(0, cut)));
    c.telnet.receive(Uint8Array.from(stream.slice(cut)));
    assert.deepEqual(c.shown, [...ascii('a'), 255, ...ascii('b'), 0xe2, 0x96, 0x88, ...ascii('c')], `cut at ${cut}`);
    assert.deepEqual(c.sent, whole.sent, `cut at ${cut}`);
  }
  assert.deepEqual(whole.sent, [IAC, DO, ECHO]);
});

test('an endless subnegotiation is dropped, and the data after it still shows', () => {
  const c = caller();
  c.telnet.receive(Uint8Array.from([IAC, DO, TTYPE]));
  c.take();
  c.telnet.receive(Uint8Array.from([IAC, SB, TTYPE, 1, ...new Array(1000).fill(7), IAC, SE]));
  c.telnet.receive(Uint8Array.from(ascii('after')));
  assert.deepEqual(c.take(), []);
  assert.deepEqual(c.shown, ascii('after'));
});

test('keys go out in UTF-8, Enter as CR NUL', () => {
  const cases = [
    { keys: 'abc', bytes: ascii('abc') },
    { keys: '\r', bytes: [13, 0] },
    { keys: 'x\ry\r', bytes: [...ascii('x'), 13, 0, ...ascii('y'), 13, 0] },
    { keys: '\x1b[D\x7f', bytes: [0x1b, ...ascii('[D'), 0x7f] },
    { keys: 'é░', bytes: [0xc3, 0xa9, 0xe2, 0x96, 0x91] },
    { keys: '', bytes: [] },
  ];
  for (const { keys, bytes } of cases) {
    const c = caller();
    c.telnet.type(keys);
    assert.deepEqual(c.take(), bytes, JSON.stringify(keys));
  }
});

test('every resize after DO NAWS sends the size, with a byte 255 doubled', () => {
  const c = caller(80, 25);
  c.terminal.cols = 100;
  c.telnet.resized();
  assert.deepEqual(c.take(), [], 'no size before the server asks for sizes');
  c.telnet.receive(Uint8Array.from([IAC, DO, NAWS]));
  assert.deepEqual(c.take(), [IAC, WILL, NAWS, IAC, SB, NAWS, 0, 100, 0, 25, IAC, SE]);
  c.terminal.cols = 255;
  c.terminal.rows = 511;
  c.telnet.resized();
  assert.deepEqual(c.take(), [IAC, SB, NAWS, 0, IAC, IAC, 1, IAC, IAC, IAC, SE]);
  c.telnet.receive(Uint8Array.from([IAC, DONT, NAWS]));
  assert.deepEqual(c.take(), [IAC, WONT, NAWS]);
  c.telnet.resized();
  assert.deepEqual(c.take(), [], 'no size once the server has said DONT');
});
