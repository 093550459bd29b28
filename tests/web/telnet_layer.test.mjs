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

// A caller whose output and terminal are recorded; `cols` and `rows` can be changed. `sends`
// counts the calls of `send`; `take()` is the bytes sent since it was last called.
function caller(cols = 80, rows = 25) {
  const sent = [];
  const shown = [];
  const terminal = { cols, rows };
  const counts = { sends: 0 };
  const telnet = telnetCaller({
    send: (bytes) => {
      ++counts.sends;
      sent.push(...bytes);
    },
    show: (bytes) => shown.push(...bytes),
    size: () => ({ ...terminal }),
  });
  const take = () => sent.splice(0);
  return { telnet, sent, shown, terminal, take, counts };
}

const ascii = (text) => [...new TextEncoder().encode(text)];

const NAWS_80_25 = [IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE];
const TTYPE_SEND = [IAC, SB, TTYPE, 1, IAC, SE];
const TTYPE_IS = [IAC, SB, TTYPE, 0, ...ascii('xterm-256color'), IAC, SE];

// The offers the show makes at connect, as it sends them.
const SHOW_OFFERS = [
  [IAC, WILL, ECHO],
  [IAC, WILL, SGA],
  [IAC, WILL, BINARY],
  [IAC, DO, BINARY],
  [IAC, DO, NAWS],
  [IAC, DO, TTYPE],
];

test('the show offers are answered in one send: its options taken, the size and the terminal type given', () => {
  const c = caller(80, 25);
  c.telnet.receive(Uint8Array.from(SHOW_OFFERS.flat()));
  assert.deepEqual(c.take(), [
    ...[IAC, DO, ECHO],
    ...[IAC, DO, SGA],
    ...[IAC, DO, BINARY],
    ...[IAC, WILL, BINARY],
    ...[IAC, WILL, NAWS],
    ...[IAC, WILL, TTYPE],
    ...[IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE],
  ]);
  assert.equal(c.counts.sends, 1);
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
    { name: 'a repeated DO NAWS', offer: [IAC, DO, NAWS, IAC, DO, NAWS], answer: [IAC, WILL, NAWS, ...NAWS_80_25] },
    { name: 'DO then DONT NAWS', offer: [IAC, DO, NAWS, IAC, DONT, NAWS], answer: [IAC, WILL, NAWS, IAC, WONT, NAWS] },
    { name: 'a repeated TTYPE SEND', offer: [IAC, DO, TTYPE, ...TTYPE_SEND, ...TTYPE_SEND], answer: [IAC, WILL, TTYPE, ...TTYPE_IS] },
    { name: 'a TTYPE SEND after DONT TTYPE', offer: [IAC, DO, TTYPE, IAC, DONT, TTYPE, ...TTYPE_SEND], answer: [IAC, WILL, TTYPE, IAC, WONT, TTYPE] },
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

// A caller for large messages: the bytes sent and shown are counted, not kept.
function countingCaller() {
  const counts = { sends: 0, sent: 0, largestSend: 0, shows: 0, shown: 0, peakGrowth: 0 };
  let baseline = 0;
  const telnet = telnetCaller({
    send: (bytes) => {
      ++counts.sends;
      counts.sent += bytes.length;
      counts.largestSend = Math.max(counts.largestSend, bytes.length);
    },
    // The decoded data is whole when it is handed over: memory is at its peak here.
    show: (bytes) => {
      ++counts.shows;
      counts.shown += bytes.length;
      counts.sum = bytes.reduce((sum, byte) => (sum + byte) % 65521, counts.sum ?? 0);
      counts.peakGrowth = Math.max(counts.peakGrowth, process.memoryUsage().rss - baseline);
    },
    size: () => ({ cols: 80, rows: 25 }),
  });
  const receive = (message) => {
    baseline = process.memoryUsage().rss;
    telnet.receive(message);
    counts.peakGrowth = Math.max(counts.peakGrowth, process.memoryUsage().rss - baseline);
  };
  return { receive, counts };
}

// `count` copies of `pattern`, one after another, in one array.
function repeated(pattern, count) {
  const bytes = new Uint8Array(pattern.length * count);
  for (let i = 0; i < count; ++i) bytes.set(pattern, i * pattern.length);
  return bytes;
}

// The byte arrays one after another, in one array.
function joined(...parts) {
  const bytes = new Uint8Array(parts.reduce((length, part) => length + part.length, 0));
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

const MB = 1024 * 1024;

test('a 64 MB message of data is decoded in memory of its own size, and shown whole', () => {
  // 1 KB blocks: data, a byte 255 doubled, a NOP, an option already refused.
  const block = new Uint8Array(1024).map((_, i) => i % 251);
  block.set([IAC, IAC, IAC, 241, IAC, DONT, LINEMODE], 100);
  const message = repeated(block, 64 * 1024);
  const c = countingCaller();
  c.receive(message);
  assert.equal(c.counts.shows, 1, 'the data of one message goes to the terminal at once');
  assert.equal(c.counts.shown, 64 * 1024 * (1024 - 6));
  const shownBlock = joined(block.subarray(0, 100), [IAC], block.subarray(107));
  const blockSum = shownBlock.reduce((sum, byte) => sum + byte, 0);
  assert.equal(c.counts.sum, (blockSum * 64 * 1024) % 65521, 'the data as it was sent');
  assert.equal(c.counts.sends, 0, 'nothing in it asks for an answer');
  const grown = c.counts.peakGrowth;
  assert.ok(grown < 2 * message.length, `memory grew by ${grown / MB} MB`);
});

test('a storm of requests is answered in one send a message, no larger than the message', () => {
  const storms = [
    {
      name: '64 MB of TTYPE SEND after DO TTYPE',
      message: joined([IAC, DO, TTYPE], repeated(TTYPE_SEND, Math.floor((64 * MB) / TTYPE_SEND.length))),
      sent: 3 + TTYPE_IS.length,
    },
    { name: 'DO NAWS and DONT NAWS', message: repeated([IAC, DO, NAWS, IAC, DONT, NAWS], 2 * MB) },
    { name: 'WILL of an option refused', message: repeated([IAC, WILL, LINEMODE], 4 * MB) },
    {
      name: 'DO TTYPE, TTYPE SEND, DONT TTYPE',
      message: repeated([IAC, DO, TTYPE, ...TTYPE_SEND, IAC, DONT, TTYPE], MB),
    },
    {
      name: 'DO and WILL of options taken',
      message: repeated([IAC, DO, BINARY, IAC, WILL, ECHO], 2 * MB),
      sent: 6,
    },
  ];
  for (const { name, message, sent } of storms) {
    const c = countingCaller();
    c.receive(message);
    assert.equal(c.counts.sends, 1, name);
    if (sent !== undefined) assert.equal(c.counts.sent, sent, name);
    else assert.ok(c.counts.sent <= message.length, `${name}: ${c.counts.sent} bytes sent`);
    const grown = c.counts.peakGrowth;
    assert.ok(grown < 3 * message.length, `${name}: memory grew by ${grown / MB} MB`);
  }
});

test('a server that asks for the terminal type message after message is told it twice', () => {
  const c = countingCaller();
  c.receive(Uint8Array.from([IAC, DO, TTYPE]));
  for (let i = 0; i < 100_000; ++i) c.receive(Uint8Array.from(TTYPE_SEND));
  assert.equal(c.counts.sends, 3, 'WILL TTYPE, then the name for the first two requests');
  assert.equal(c.counts.sent, 3 + 2 * TTYPE_IS.length);
  // Turned off and on again, the option is asked anew.
  c.receive(Uint8Array.from([IAC, DONT, TTYPE, IAC, DO, TTYPE, ...TTYPE_SEND]));
  assert.equal(c.counts.sends, 4);
  assert.equal(c.counts.largestSend, 6 + TTYPE_IS.length);
});
