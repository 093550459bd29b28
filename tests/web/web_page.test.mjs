// The web page as a caller uses it: headless Chromium opens the page that websockify serves, and
// websockify bridges the page's WebSocket to the show served over telnet by
// systemd-socket-activate, one bbs-ad per call, all on a loopback address of the test's own.
// The terminal's buffer, read through the page, must show the picture, the prompt, the keys'
// edits and the credits; the line under the terminal must say the call has ended, or that the
// board did not answer. The page is also served over TLS, with a certificate made for the test,
// and its folders are asked for as a browser would.
//
// Set by tests/web/run.sh: BBS_AD_BINARY, BBS_AD_ART (the folder holding plax.bin),
// BBS_AD_WEB (the page's folder), BBS_AD_NODE_MODULES (puppeteer-core's), CHROMIUM,
// BBS_AD_SCREENSHOT (where the page's picture is saved).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:https';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

const puppeteer = createRequire(join(process.env.BBS_AD_NODE_MODULES, 'index.js'))('puppeteer-core');

// Generous: nothing here is timed, the waits only end a test that would otherwise hang.
const GENEROUS = 60_000;
const PROMPT = 'Press [Enter]';
const CREDITS = ['Ghost Meadow BBS advertisement', 'Call (555) 014-2288 - SysOp: Wolfhammer'];
const MARQUEE_ROW = 19;

// The picture's 25 rows of characters, as the screen shows them, from the file it is built from.
function pictureRows() {
  const lines = readFileSync(join(process.env.BBS_AD_ART, 'ghost_meadow.txt'), 'utf8').split('\n');
  const start = lines.indexOf('[characters]') + 1;
  const rows = lines.slice(start, start + 25);
  assert.equal(rows.length, 25);
  return rows.map((row) => row.trimEnd());
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function randomLoopbackAddress() {
  const octet = () => 1 + Math.floor(Math.random() * 254);
  return `127.${octet()}.${octet()}.${octet()}`;
}
const randomPort = () => 20000 + Math.floor(Math.random() * 40000);

// A process of the test, with what it writes kept; `ready(log)` says when it serves.
async function startServing(command, args, options, ready) {
  const child = spawn(command, args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
  const served = { child, log: '', exited: false };
  child.stdout.on('data', (chunk) => (served.log += chunk));
  child.stderr.on('data', (chunk) => (served.log += chunk));
  child.on('exit', () => (served.exited = true));
  const deadline = Date.now() + GENEROUS;
  while (Date.now() < deadline && !served.exited) {
    if (await ready(served.log)) return served;
    await sleep(50);
  }
  child.kill('SIGKILL');
  return null; // the port was taken, most likely: the caller tries another
}

async function pageAnswers(url) {
  try {
    return (await fetch(url)).ok;
  } catch {
    return false;
  }
}

// The page over TLS answers, its certificate checked against the test's own.
function securePageAnswers(url, ca) {
  return new Promise((resolve) => {
    const asked = request(url, { ca }, (response) => {
      response.resume();
      resolve(response.statusCode === 200);
    });
    asked.on('error', () => resolve(false));
    asked.end();
  });
}

// websockify serving the page on a port of the test's address and bridging it to `target`;
// `options` are websockify's own, put first. Returns the bridge with its page's URL.
async function startBridge(target, { options = [], scheme = 'http', answers = pageAnswers } = {}) {
  for (let attempt = 0; attempt < 20; ++attempt) {
    const port = randomPort();
    const url = `${scheme}://${address}:${port}/`;
    const served = await startServing(
      'websockify',
      [...options, '--web', process.env.BBS_AD_WEB, `${address}:${port}`, target],
      {},
      () => answers(url),
    );
    if (served) return Object.assign(served, { url });
  }
  assert.fail('websockify did not start serving the page');
}

// Headless Chromium with a profile of its own; `args` are added to its command line.
async function launchBrowser(args = []) {
  const profile = mkdtempSync(join(tmpdir(), 'bbs-ad-chromium-'));
  const launched = await puppeteer.launch({
    executablePath: process.env.CHROMIUM,
    headless: true,
    userDataDir: profile,
    // Chromium reaches for nothing beyond the page; it refuses to start as root with its sandbox.
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      ...args,
    ],
  });
  return {
    browser: launched,
    close: async () => {
      await launched.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

const address = randomLoopbackAddress();
let show;
let bridge;
let pageUrl;
let chromium;
let browser;

before(async () => {
  for (let attempt = 0; attempt < 20 && !show; ++attempt) {
    const listen = `${address}:${randomPort()}`;
    show = await startServing(
      'systemd-socket-activate',
      ['-l', listen, '-a', '--inetd', process.env.BBS_AD_BINARY, '--telnet'],
      { cwd: process.env.BBS_AD_ART },
      (log) => log.includes(`Listening on ${listen}`),
    );
    if (show) show.listen = listen;
  }
  assert.ok(show, 'systemd-socket-activate did not start listening');
  bridge = await startBridge(show.listen);
  pageUrl = bridge.url;
  chromium = await launchBrowser();
  browser = chromium.browser;
});

after(async () => {
  await chromium?.close();
  bridge?.child.kill('SIGTERM');
  show?.child.kill('SIGTERM');
});

// The terminal's rows as the page shows them, trailing blanks cut, and its size.
async function screen(page) {
  return page.evaluate(() => {
    const buffer = window.term.buffer.active;
    const rows = [];
    for (let y = 0; y < window.term.rows; ++y) {
      rows.push((buffer.getLine(buffer.viewportY + y)?.translateToString() ?? '').trimEnd());
    }
    return { rows, cols: window.term.cols, height: window.term.rows };
  });
}

// The text of row `row` from column `column` (both from 1), `length` characters of it.
const textAt = (shown, row, column, length) =>
  [...shown.rows[row - 1]].slice(column - 1, column - 1 + length).join('').padEnd(length);

// Waits until `holds(screen)` is true; fails with the screen as it was when it never came.
async function waitForScreen(page, what, holds) {
  const deadline = Date.now() + GENEROUS;
  let shown;
  while (Date.now() < deadline) {
    shown = await screen(page);
    if (holds(shown)) return shown;
    await sleep(50);
  }
  assert.fail(`the page never showed ${what}; it showed:\n${shown.rows.join('\n')}`);
}

// Waits until the line under the terminal says `text`; fails with what it said instead.
async function waitForCallState(page, text) {
  const said = () => page.evaluate(() => document.getElementById('call-state').textContent);
  const deadline = Date.now() + GENEROUS;
  while (Date.now() < deadline && (await said()) !== text) await sleep(50);
  assert.equal(await said(), text, 'the line under the terminal');
}

// Every row of the picture but the marquee's, which the marquee and the prompt write over.
const showsPicture = (picture) => (shown) =>
  picture.every((row, i) => i + 1 === MARQUEE_ROW || shown.rows[i] === row);

// From the prompt on: Enter brings the credits alone, and the line under the terminal says the
// call has ended.
async function enterToCredits(page) {
  await waitForScreen(page, 'the prompt at row 19, column 35', (shown) =>
    textAt(shown, MARQUEE_ROW, 35, PROMPT.length) === PROMPT,
  );
  await page.keyboard.press('Enter');
  const credits = await waitForScreen(page, 'the credits', (shown) =>
    CREDITS.every((line, i) => shown.rows[i] === line),
  );
  assert.deepEqual(credits.rows.slice(2).filter((row) => row !== ''), [], 'only the credits');
  await waitForCallState(page, 'The call has ended.');
}

test('a caller sees the picture and the prompt, edits the line, and Enter brings the credits', async () => {
  const picture = pictureRows();
  const page = await browser.newPage();
  // A window larger than the show: the terminal fills it and the board hears of its size.
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(pageUrl);
  const large = await waitForScreen(page, 'the picture', showsPicture(picture));
  assert.ok(large.cols > 80 && large.height > 25, `a ${large.cols} x ${large.height} terminal`);

  // The window shrinks to hold 80 x 25 cells: the terminal follows and the show goes on at it.
  const fitting = await page.evaluate(() => {
    const frame = document.getElementById('terminal');
    const { width, height } = frame.querySelector('.xterm-screen').getBoundingClientRect();
    const cell = { width: width / window.term.cols, height: height / window.term.rows };
    const below = document.getElementById('call-state').offsetHeight;
    return {
      width: Math.ceil(frame.offsetWidth - width + 80.5 * cell.width),
      height: Math.ceil(frame.offsetHeight - height + below + 25.5 * cell.height),
    };
  });
  await page.setViewport(fitting);
  await waitForScreen(page, 'the picture at 80 x 25', (shown) =>
    shown.cols === 80 && shown.height === 25 && showsPicture(picture)(shown),
  );

  // Mid-marquee: the message fills most of its window on row 19, columns 17 to 63.
  await waitForScreen(page, 'the marquee', (shown) => {
    const window = textAt(shown, MARQUEE_ROW, 17, 47);
    return window.replaceAll(' ', '').length >= 30 && !shown.rows[MARQUEE_ROW - 1].includes(PROMPT);
  });
  await page.screenshot({ path: process.env.BBS_AD_SCREENSHOT });

  await waitForScreen(page, 'the prompt at row 19, column 35', (shown) =>
    textAt(shown, MARQUEE_ROW, 35, PROMPT.length) === PROMPT,
  );
  // The answer starts right after the prompt; typing overwrites, Home and End move, Backspace
  // deletes.
  const answer = (shown) => textAt(shown, MARQUEE_ROW, 35 + PROMPT.length, 5);
  await page.keyboard.type('ghost');
  await waitForScreen(page, 'the typed "ghost"', (shown) => answer(shown) === 'ghost');
  await page.keyboard.press('Home');
  await page.keyboard.type('G');
  await waitForScreen(page, '"Ghost" after Home and G', (shown) => answer(shown) === 'Ghost');
  await page.keyboard.press('End');
  await page.keyboard.press('Backspace');
  await waitForScreen(page, '"Ghos" after End and Backspace', (shown) => answer(shown) === 'Ghos ');

  await enterToCredits(page);
  // The call itself ended well: the socket manager saw its process end with status 0.
  const deadline = Date.now() + GENEROUS;
  while (Date.now() < deadline && !/died with code 0/.test(show.log)) await sleep(50);
  assert.match(show.log, /Child \d+ died with code 0/);
  await page.close();
});

test("the query string names the bridge, on the page's own host and no other", async () => {
  const page = await browser.newPage();
  const bridgeUrl = pageUrl.replace('http:', 'ws:');
  await page.goto(`${pageUrl}?ws=${encodeURIComponent(bridgeUrl)}`);
  await waitForScreen(page, 'the picture through the bridge named', showsPicture(pictureRows()));
  for (const elsewhere of ['ws://127.0.0.2:9/', 'ftp://' + new URL(pageUrl).host + '/', 'ws://[']) {
    await page.goto(`${pageUrl}?ws=${encodeURIComponent(elsewhere)}`);
    await waitForCallState(page, 'The call could not be made: this page calls only its own host.');
  }
  await page.close();
});

// A TCP port of the test's address that refuses every connection: bound, never listening, for as
// long as the process holding it runs.
async function refusingPort() {
  const holder = spawn(
    'python3',
    ['-c', 'import socket, sys\ns = socket.socket()\ns.bind((sys.argv[1], 0))\n' +
      'print(s.getsockname()[1], flush=True)\nsys.stdin.read()', address],
    { stdio: ['pipe', 'pipe', 'inherit'] },
  );
  const port = await new Promise((resolve, reject) => {
    holder.stdout.once('data', (line) => resolve(Number(String(line).trim())));
    holder.once('exit', () => reject(new Error('python3 could not bind a port')));
  });
  return { port, close: () => holder.kill('SIGTERM') };
}

test('the page says the board did not answer when the call cannot reach it', async () => {
  const refused = await refusingPort();
  // A board that takes the connection and hangs up before a byte.
  const hangingUp = createServer((socket) => socket.destroy());
  await new Promise((resolve) => hangingUp.listen(0, address, resolve));
  const cases = [
    { name: 'a board that refuses the bridge', target: `${address}:${refused.port}` },
    { name: 'a board that hangs up at once', target: `${address}:${hangingUp.address().port}` },
    { name: 'a bridge that is not there', target: show.listen, ws: `ws://${address}:${refused.port}/` },
  ];
  try {
    for (const { name, target, ws } of cases) {
      const unanswered = await startBridge(target);
      try {
        const page = await browser.newPage();
        await page.goto(ws ? `${unanswered.url}?ws=${encodeURIComponent(ws)}` : unanswered.url);
        await waitForCallState(page, 'The board did not answer.').catch((fault) => {
          fault.message = `${name}: ${fault.message}`;
          throw fault;
        });
        await page.close();
      } finally {
        unanswered.child.kill('SIGTERM');
      }
    }
  } finally {
    refused.close();
    hangingUp.close();
  }
});

test('no folder of the page is listed: each leads to the page', async () => {
  const folders = readdirSync(process.env.BBS_AD_WEB, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => join(entry.path ?? entry.parentPath, entry.name).slice(process.env.BBS_AD_WEB.length + 1));
  assert.ok(folders.includes('xterm'), `the page's folders: ${folders}`);
  const page = await browser.newPage();
  for (const folder of folders) {
    // Without its slash, websockify sends the browser on to the folder with it.
    for (const asked of [`${folder}/`, folder]) {
      const answer = await fetch(new URL(asked, pageUrl));
      const body = await answer.text();
      assert.equal(answer.status, 200, asked);
      assert.doesNotMatch(body, /Directory listing|xterm\.mjs/, `${asked} is listed:\n${body}`);
    }
    await page.goto(new URL(`${folder}/`, pageUrl).href);
    await page.waitForFunction((url) => location.href === url, { timeout: GENEROUS }, pageUrl);
  }
  await page.close();
});

test('over TLS the page calls its bridge with wss:, and the call plays to the credits', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'bbs-ad-tls-'));
  const [cert, key] = [join(folder, 'cert.pem'), join(folder, 'key.pem')];
  let secure;
  let trusting;
  try {
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
      '-keyout', key, '-out', cert, '-subj', `/CN=${address}`,
      '-addext', `subjectAltName=IP:${address}`], { stdio: 'ignore' });
    // Chromium trusts this certificate's key alone, by its SHA-256 hash.
    const publicKey = execFileSync('openssl', ['x509', '-in', cert, '-pubkey', '-noout']);
    const der = execFileSync('openssl', ['pkey', '-pubin', '-outform', 'der'], { input: publicKey });
    const pin = execFileSync('openssl', ['dgst', '-sha256', '-binary'], { input: der }).toString('base64');
    const ca = readFileSync(cert);
    // --ssl-only: a call that did not come over TLS would be refused.
    secure = await startBridge(show.listen, {
      options: ['--cert', cert, '--key', key, '--ssl-only'],
      scheme: 'https',
      answers: (url) => securePageAnswers(url, ca),
    });
    trusting = await launchBrowser([`--ignore-certificate-errors-spki-list=${pin}`]);
    const page = await trusting.browser.newPage();
    await page.goto(secure.url);
    assert.equal(await page.evaluate(() => location.protocol), 'https:');
    await waitForScreen(page, 'the picture over TLS', showsPicture(pictureRows()));
    await enterToCredits(page);
    assert.match(secure.log, /SSL\/TLS \(wss:\/\/\) WebSocket connection/);
    await page.close();
  } finally {
    await trusting?.close();
    secure?.child.kill('SIGTERM');
    rmSync(folder, { recursive: true, force: true });
  }
});
