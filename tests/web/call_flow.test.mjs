// The page's hold on the board's messages while its own bytes wait to go out: the WebSocket is
// stood in for by what the hold reads of it, its `bufferedAmount`, and the poll's timer is
// node's mock, moved on by the test.
import assert from 'node:assert/strict';
import { beforeEach, afterEach, mock, test } from 'node:test';

import { heldWhileSending } from '../../contrib/web/flow.js';

const HIGH = 1000;
const LOW = 100;
const POLL = 20;

// A hold whose taken messages and ends are recorded; `socket.bufferedAmount` is set by the test.
function hold({ holdLimit = 10_000, onTake = () => {} } = {}) {
  const socket = { bufferedAmount: 0 };
  const taken = [];
  const ends = { count: 0 };
  const flow = heldWhileSending({
    socket,
    take: (bytes) => {
      taken.push(bytes[0]);
      onTake(socket);
    },
    end: () => ++ends.count,
    high: HIGH,
    low: LOW,
    holdLimit,
    pollMs: POLL,
  });
  const message = (id, length = 1) => new Uint8Array(length).fill(id);
  return { socket, taken, ends, flow, message };
}

beforeEach(() => mock.timers.enable({ apis: ['setTimeout'] }));
afterEach(() => mock.timers.reset());

test('messages are taken at once and in order while the bytes sent are going out', () => {
  const h = hold();
  h.socket.bufferedAmount = HIGH;
  for (const id of [1, 2, 3]) h.flow.receive(h.message(id));
  assert.deepEqual(h.taken, [1, 2, 3]);
});

test('above the high mark messages are held until the bytes sent fall to the low mark', () => {
  const h = hold();
  h.socket.bufferedAmount = HIGH + 1;
  h.flow.receive(h.message(1));
  h.flow.receive(h.message(2));
  mock.timers.tick(10 * POLL);
  assert.deepEqual(h.taken, [], 'nothing taken while the bytes sent stay high');
  h.socket.bufferedAmount = LOW + 1;
  h.flow.receive(h.message(3));
  mock.timers.tick(10 * POLL);
  assert.deepEqual(h.taken, [], 'nor above the low mark, nor a message come meanwhile');
  h.socket.bufferedAmount = LOW;
  mock.timers.tick(POLL);
  assert.deepEqual(h.taken, [1, 2, 3], 'all of them, in order');
  h.flow.receive(h.message(4));
  assert.deepEqual(h.taken, [1, 2, 3, 4], 'and the next at once');
});

test('a message whose answers fill the outgoing bytes again holds the ones after it', () => {
  const h = hold({ onTake: (socket) => (socket.bufferedAmount += 600) });
  h.socket.bufferedAmount = HIGH + 1;
  for (const id of [1, 2, 3, 4]) h.flow.receive(h.message(id));
  h.socket.bufferedAmount = 0;
  mock.timers.tick(POLL);
  assert.deepEqual(h.taken, [1, 2], 'taken until the bytes sent are above the high mark');
  h.socket.bufferedAmount = 0;
  mock.timers.tick(POLL);
  assert.deepEqual(h.taken, [1, 2, 3, 4]);
});

test('a hold past its limit ends the call once, and nothing is taken after', () => {
  const h = hold({ holdLimit: 250 });
  h.socket.bufferedAmount = HIGH + 1;
  h.flow.receive(h.message(1, 200));
  assert.equal(h.ends.count, 0, 'within the limit');
  h.flow.receive(h.message(2, 100));
  assert.equal(h.ends.count, 1, 'past it');
  h.flow.receive(h.message(3, 1));
  h.socket.bufferedAmount = 0;
  mock.timers.tick(10 * POLL);
  h.flow.closed();
  assert.deepEqual(h.taken, []);
  assert.equal(h.ends.count, 1);
});

test('what is held when the connection closes is taken at once, in order', () => {
  const h = hold();
  h.socket.bufferedAmount = HIGH + 1;
  for (const id of [1, 2, 3]) h.flow.receive(h.message(id));
  h.flow.closed();
  assert.deepEqual(h.taken, [1, 2, 3]);
  mock.timers.tick(10 * POLL);
  assert.deepEqual(h.taken, [1, 2, 3]);
});
