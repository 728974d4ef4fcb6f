#!/usr/bin/env node
// Drives the browser edition's page (dist/web) for the browser tests, in
// Debian's Chromium (headless, WebGL 2 through ANGLE on the machine's OpenGL
// driver, as Chromium draws on a Linux desktop; over the DevTools protocol) or Debian's Firefox ESR (WebGL 2 on Mesa's driver,
// which needs an X display: run it under xvfb-run; over WebDriver BiDi), both
// through puppeteer-core (tests/browser/package.json, installed by
// scripts/build-web.sh). It serves the folder on 127.0.0.1 at a free port.
// Each command prints one JSON object on standard output; problems go to
// standard error with exit status 1.
//
//   browser_page.js [OPTION...] DIST still SECONDS OUT.png   ?still=S at 1920x1080, screenshotted
//   browser_page.js [OPTION...] DIST duration                the music's duration in the page, and
//                                                            which file it came from
//   browser_page.js [OPTION...] DIST play START UNTIL        ?start=START&stats, clicked, the music
//                                                            read every half second until it is past
//                                                            UNTIL seconds (a minute at most), then Escape
//   browser_page.js [OPTION...] DIST nowebgl                 the page with WebGL off
//   browser_page.js [OPTION...] DIST steps STEP...           a visit in steps, autoplay allowed: the
//                                                            page after each step (state, music, full
//                                                            screen, canvases, the title's name)
//
// The options:
//   --browser=NAME     chromium (the default, or $VESK_BROWSER) or firefox
//   --throttle=KB      the server sends each file at KB kilobytes a second
//   --missing=FILE     the server answers 404 for FILE
//   --no-aac           a browser without an AAC decoder: Firefox without its
//                      system's codecs; in Chromium, canPlayType says so
//   --no-fullscreen    a browser without the Fullscreen API (as on a phone)
//   --touch            a touch screen as the only pointer (Chromium)
//   --refuse-play      the music element's play() is refused
//   --as-file          the page opened from disk (file://) instead
//
// The steps:
//   open=QUERY        the page with ?QUERY, until it settles (title, still or
//                     message)
//   go=QUERY          the page with ?QUERY, without waiting
//   click             a click in the middle of the window (the title)
//   tap               a tap there
//   escape, tab, enter, space   that key
//   watch=SECONDS     the page every quarter second for SECONDS
//   music=SECONDS     until the music is past SECONDS, at most a minute
//   title=SECONDS     until the page shows its title, at most SECONDS
//   state=NAME@SECONDS  until the page's state is NAME, at most SECONDS
//   ended=SECONDS     until the music element has ended, at most SECONDS
//   window=WxH@RATIO  the window W x H CSS pixels at that device pixel ratio,
//                     until the page has run two animation frames at that size
//   shot=PATH         a screenshot, in device pixels
//   breakmusic        the music element fails as a decoder giving up would
//                     (its source replaced by one it cannot play)
//   a11y              the accessibility tree's interesting nodes (Chromium)
//
// What the page reports carries "since_click": the seconds from the last
// click (just before it was sent) to the report (just after it came), an
// upper bound on how long the music can have played. Every answer has the
// page's console lines and uncaught errors ("console", "errors") and the
// requests the server answered ("requests": path, status, and when it began
// and ended, in seconds from the server's start).
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

const WIDTH = 1920;
const HEIGHT = 1080;

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.m4a': 'audio/mp4',
  '.webm': 'audio/webm',
  '.png': 'image/png',
};

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The folder over HTTP on 127.0.0.1, each request logged.
function serve(folder, options) {
  const started = Date.now();
  const requests = [];
  const seconds = () => (Date.now() - started) / 1000;
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const entry = { path: name, status: 200, began: seconds(), ended: null };
    requests.push(entry);
    const file = path.join(folder, name);
    const finish = (status) => {
      entry.status = status;
      entry.ended = seconds();
    };
    if (name.includes('..') || name === options.missing || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      finish(404);
      return;
    }
    const data = fs.readFileSync(file);
    response.writeHead(200, { 'Content-Type': kTypes[path.extname(name)] || 'application/octet-stream',
                              'Content-Length': data.length, 'Cache-Control': 'no-store' });
    if (!options.throttle) {
      response.end(data, () => finish(200));
      return;
    }
    // A slow line: 16 KiB at a time at the given rate.
    const chunk = 16384;
    const pause = (1000 * chunk) / (options.throttle * 1000);
    let offset = 0;
    const next = () => {
      if (offset >= data.length || response.destroyed) {
        response.end(() => finish(200));
        return;
      }
      response.write(data.subarray(offset, offset + chunk));
      offset += chunk;
      setTimeout(next, pause);
    };
    next();
  });
  return new Promise((ready) => server.listen(0, '127.0.0.1', () => {
    ready({ url: `http://127.0.0.1:${server.address().port}/`, requests, close: () => server.close() });
  }));
}

// What a stand-in browser lacks, set up before the page's own scripts run.
function standIns(options) {
  const scripts = [];
  if (options.noFullscreen)
    scripts.push(() => {
      Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false });
      delete Element.prototype.requestFullscreen;
      delete Document.prototype.exitFullscreen;
    });
  if (options.refusePlay)
    scripts.push(() => {
      HTMLMediaElement.prototype.play = function () {
        return Promise.reject(new DOMException('the test refuses to play', 'NotAllowedError'));
      };
    });
  if (options.noAac && options.browser === 'chromium')
    scripts.push(() => {
      const canPlayType = HTMLMediaElement.prototype.canPlayType;
      HTMLMediaElement.prototype.canPlayType = function (type) {
        return /mp4|aac/.test(type) ? '' : canPlayType.call(this, type);
      };
    });
  return scripts;
}

async function launch(options, command) {
  if (options.browser === 'firefox') {
    const prefs = {
      'media.autoplay.default': command === 'steps' || command === 'play' ? 0 : 1,
      'media.autoplay.blocking_policy': 0,
      'full-screen-api.transition-duration.enter': '0 0',
      'full-screen-api.transition-duration.leave': '0 0',
      'full-screen-api.warning.timeout': 0,
      'browser.shell.checkDefaultBrowser': false,
      'webgl.force-enabled': true,
    };
    if (command === 'nowebgl')
      prefs['webgl.disabled'] = true;
    if (options.noAac)
      prefs['media.ffmpeg.enabled'] = false;
    return puppeteer.launch({
      browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: false, defaultViewport: null,
      args: [`--width=${WIDTH}`, `--height=${HEIGHT}`], extraPrefsFirefox: prefs,
    });
  }
  // ANGLE on the machine's OpenGL driver (EGL), as on a Linux desktop with a
  // graphics card, rather than Chromium's CPU fallback SwiftShader: that
  // compiler rounds every product before its sum, where Mesa's and most GPUs'
  // fuse them, and GLSL ES cannot say which; scene 3's inner reflections
  // magnify that beyond the pictures' rule (docs/testing.md).
  const flags = ['--no-sandbox', '--use-angle=gl-egl', '--ignore-gpu-blocklist', '--enable-gpu', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--hide-scrollbars', `--window-size=${WIDTH},${HEIGHT}`];
  if (command === 'nowebgl')
    flags.push('--disable-webgl2');
  if (command === 'play' || command === 'steps')
    flags.push('--autoplay-policy=no-user-gesture-required');
  return puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, pipe: true, args: flags,
                            defaultViewport: null });
}

// What a step reports: the page's state, the music, full screen, the window,
// both canvases (shown, and their sizes in pixels), the title's name, the
// element with the focus, and the message and where it stands.
function snapshot() {
  const music = window.Module && Module.veskMusic;
  const canvas = (id) => {
    const element = document.getElementById(id);
    return { shown: !element.hidden, width: element.width, height: element.height };
  };
  const message = document.getElementById('message');
  const box = message.getBoundingClientRect();
  const title = document.getElementById('title');
  return {
    state: document.body.dataset.state, position: music ? music.currentTime : null,
    paused: music ? music.paused : null, ended: music ? music.ended : null,
    music: music ? (music.src ? 'loaded' : 'none') : null,
    full_screen: !!document.fullscreenElement, message: message.textContent,
    message_box: [box.left, box.top, box.width, box.height], window: [innerWidth, innerHeight],
    ratio: devicePixelRatio, title: canvas('title'), screen: canvas('screen'),
    title_label: title.getAttribute('aria-label'), title_disabled: title.getAttribute('aria-disabled'),
    focus: document.activeElement ? document.activeElement.id : null,
  };
}

class Visit {
  constructor(browser, page, server, options) {
    this.browser = browser;
    this.page = page;
    this.server = server;
    this.options = options;
    this.console = [];
    this.errors = [];
    this.clicked = null;
    page.on('console', (message) => this.console.push(message.text()));
    page.on('pageerror', (error) => this.errors.push(String(error && error.message || error)));
  }

  address(query) {
    const base = this.options.asFile ? `file://${path.resolve(this.options.dist)}/index.html` : this.server.url;
    return base + (query ? `?${query}` : '');
  }

  async eval(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  async state() {
    try {
      return await this.eval(() => document.body && document.body.dataset.state);
    } catch (error) {
      return null; // between two documents while the page loads
    }
  }

  async waitForState(states, seconds) {
    const end = Date.now() + seconds * 1000;
    let state = null;
    while (Date.now() < end) {
      state = await this.state();
      if (states.includes(state))
        return state;
      await sleep(100);
    }
    throw new Error(`the page stayed '${state}' for ${seconds} s (waited for ${states.join('/')})`);
  }

  async go(query) {
    await this.eval(() => document.body && (document.body.dataset.state = 'left')).catch(() => {});
    await this.page.goto(this.address(query), { waitUntil: 'domcontentloaded' });
  }

  sinceClick() {
    return this.clicked === null ? null : Math.round(Date.now() - this.clicked) / 1000;
  }

  async click(tap) {
    const [width, height] = await this.eval(() => [innerWidth, innerHeight]);
    this.clicked = Date.now();
    if (tap)
      await this.page.touchscreen.tap(Math.floor(width / 2), Math.floor(height / 2));
    else
      await this.page.mouse.click(Math.floor(width / 2), Math.floor(height / 2));
  }

  async key(name) {
    if (name === 'Enter' || name === ' ')
      this.clicked = Date.now();
    await this.page.keyboard.press(name);
  }

  async screenshot(file) {
    await this.page.screenshot({ path: file, captureBeyondViewport: false });
  }

  async waitForConsole(start, seconds) {
    const end = Date.now() + seconds * 1000;
    while (!this.console.some((line) => line.startsWith(start))) {
      if (Date.now() > end)
        throw new Error(`no console line starting '${start}' came in ${seconds} s`);
      await sleep(100);
    }
  }

  async viewport(width, height, ratio) {
    const touch = this.options.touch;
    await this.page.setViewport({ width, height, deviceScaleFactor: ratio, isMobile: touch, hasTouch: touch });
  }
}

async function still(visit, seconds, out) {
  const started = Date.now();
  await visit.go(`still=${seconds}`);
  const state = await visit.waitForState(['still', 'message'], 300);
  if (state !== 'still')
    throw new Error('the page shows a message: ' + (await visit.eval(() => document.getElementById('message').textContent)));
  await visit.screenshot(out);
  return { state, seconds: Math.round((Date.now() - started) / 100) / 10 };
}

async function duration(visit) {
  await visit.go('');
  const state = await visit.waitForState(['title', 'message'], 120);
  return { state, duration: await visit.eval(() => (Module.veskMusic ? Module.veskMusic.duration : null)),
           music: await visit.eval(() => (Module.veskMusic ? Module.veskMusic.dataset.file : null)) };
}

async function play(visit, start, until) {
  await visit.go(`stats&start=${start}`);
  await visit.waitForState(['title', 'message'], 120);
  await visit.click(false);
  await visit.waitForState(['playing'], 10);
  const positions = [];
  const sinceClick = [];
  const end = Date.now() + 60000;
  while (!positions.length || positions[positions.length - 1] <= Number(until)) {
    if (positions.length)
      await sleep(500);
    if (Date.now() > end)
      throw new Error(`the music stood at ${positions[positions.length - 1]} s a minute after the click`);
    positions.push(await visit.eval(() => Module.veskMusic.currentTime));
    sinceClick.push(visit.sinceClick());
  }
  const pausedBefore = await visit.eval(() => Module.veskMusic.paused);
  await visit.key('Escape');
  const state = await visit.waitForState(['title'], 30);
  // The report is printed as the run ends; its last line names the sound.
  await visit.waitForConsole('sound: ', 60);
  return { positions, since_click: sinceClick, paused_while_playing: pausedBefore, state_after_escape: state,
           paused_after_escape: await visit.eval(() => Module.veskMusic.paused) };
}

async function nowebgl(visit) {
  await visit.go('');
  const state = await visit.waitForState(['message', 'title', 'still'], 60);
  return { state, message: await visit.eval(() => document.getElementById('message').textContent),
           canvas_shown: await visit.eval(() => !document.getElementById('screen').hidden) };
}

// Resolves after two animation frames. The page handles a resize before the
// callbacks of the frame it comes in, and a run's frames are such callbacks:
// by then the page has followed the new size and drawn a frame at it.
function twoFrames() {
  return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
}

// The accessibility tree's nodes with a role worth naming, in order.
function interesting(node, out = []) {
  if (!node)
    return out;
  if (node.role && !['none', 'generic', 'RootWebArea', 'document'].includes(node.role))
    out.push({ role: node.role, name: node.name || '', disabled: !!node.disabled, focused: !!node.focused });
  for (const child of node.children || [])
    interesting(child, out);
  return out;
}

const kKeys = { escape: 'Escape', tab: 'Tab', enter: 'Enter', space: ' ' };

async function step(visit, text) {
  const [name, ...rest] = text.split('=');
  const value = rest.join('=');
  const started = Date.now();
  const extra = {};
  if (name === 'open') {
    await visit.go(value);
    await visit.waitForState(['title', 'still', 'message'], 120);
  } else if (name === 'go') {
    await visit.go(value);
  } else if (name === 'click' || name === 'tap') {
    await visit.click(name === 'tap');
  } else if (name in kKeys) {
    await visit.key(kKeys[name]);
  } else if (name === 'watch') {
    extra.samples = [];
    const end = started + Number(value) * 1000;
    while (Date.now() < end) {
      await sleep(250);
      const sample = await visit.eval(snapshot);
      sample.at = Math.round(Date.now() - started) / 1000;
      sample.since_click = visit.sinceClick();
      extra.samples.push(sample);
    }
  } else if (name === 'music') {
    const end = started + 60000;
    while (((await visit.eval(() => Module.veskMusic.currentTime)) || 0) <= Number(value)) {
      if (Date.now() > end)
        throw new Error(`the music did not pass ${value} s in a minute; the page: ${JSON.stringify(await visit.eval(snapshot))}`);
      await sleep(100);
    }
  } else if (name === 'title') {
    await visit.waitForState(['title'], Number(value));
  } else if (name === 'state') {
    const [state, seconds] = value.split('@');
    await visit.waitForState([state], Number(seconds));
  } else if (name === 'ended') {
    const end = started + Number(value) * 1000;
    while (!(await visit.eval(() => Module.veskMusic.ended))) {
      if (Date.now() > end)
        throw new Error(`the music did not end in ${value} s; the page: ${JSON.stringify(await visit.eval(snapshot))}`);
      await sleep(50);
    }
  } else if (name === 'window') {
    const [size, ratioText] = value.split('@');
    const [width, height] = size.split('x').map(Number);
    const ratio = Number(ratioText || 1);
    await visit.viewport(width, height, ratio);
    const end = started + 10000;
    for (;;) {
      const seen = await visit.eval(() => [innerWidth, innerHeight, devicePixelRatio]);
      if (seen[0] === width && seen[1] === height && seen[2] === ratio)
        break;
      if (Date.now() > end)
        throw new Error(`the window did not become ${value}`);
      await sleep(50);
    }
    await visit.eval(twoFrames);
  } else if (name === 'shot') {
    await visit.screenshot(value);
  } else if (name === 'breakmusic') {
    await visit.eval(() => {
      Module.veskMusic.src = 'data:audio/mp4;base64,AAAA';
    });
  } else if (name === 'a11y') {
    // Puppeteer reads the tree over the DevTools protocol only.
    extra.tree = visit.options.browser === 'chromium' ? interesting(await visit.page.accessibility.snapshot()) : null;
  } else {
    throw new Error(`unknown step ${text}`);
  }
  const result = await visit.eval(snapshot);
  return Object.assign(result, extra, { step: text, seconds: Math.round(Date.now() - started) / 1000,
                                        since_click: visit.sinceClick() });
}

async function steps(visit, ...texts) {
  const answers = [];
  for (const text of texts)
    answers.push(await step(visit, text));
  return { steps: answers };
}

const kCommands = { still, duration, play, nowebgl, steps };

function readOptions(args) {
  const options = { browser: process.env.VESK_BROWSER || 'chromium', throttle: 0, missing: '', noAac: false,
                    noFullscreen: false, touch: false, refusePlay: false, asFile: false };
  const flags = { '--no-aac': 'noAac', '--no-fullscreen': 'noFullscreen', '--touch': 'touch',
                  '--refuse-play': 'refusePlay', '--as-file': 'asFile' };
  while (args.length && args[0].startsWith('--')) {
    const [flag, value] = args.shift().split('=');
    if (flag in flags)
      options[flags[flag]] = true;
    else if (flag === '--browser' && ['chromium', 'firefox'].includes(value))
      options.browser = value;
    else if (flag === '--throttle')
      options.throttle = Number(value);
    else if (flag === '--missing')
      options.missing = value;
    else
      throw new Error(`unknown option ${flag}`);
  }
  return options;
}

async function main(args) {
  let options;
  try {
    options = readOptions(args);
  } catch (error) {
    console.error(`browser_page: ${error.message}`);
    return 2;
  }
  if (args.length < 2 || !(args[1] in kCommands)) {
    console.error('usage: browser_page.js [OPTION...] DIST still|duration|play|nowebgl|steps ...');
    return 2;
  }
  const [dist, command, ...rest] = args;
  options.dist = dist;
  const server = await serve(dist, options);
  let browser = null;
  let visit = null;
  try {
    browser = await launch(options, command);
    const page = (await browser.pages())[0] || (await browser.newPage());
    for (const script of standIns(options))
      await page.evaluateOnNewDocument(script);
    visit = new Visit(browser, page, server, options);
    await visit.viewport(WIDTH, HEIGHT, 1);
    const result = await kCommands[command](visit, ...rest);
    Object.assign(result, { console: visit.console, errors: visit.errors, requests: server.requests });
    process.stdout.write(JSON.stringify(result) + '\n');
    return 0;
  } catch (error) {
    console.error(`browser_page: ${error && error.stack || error}`);
    for (const line of visit ? visit.console : [])
      console.error(`console: ${line}`);
    for (const line of visit ? visit.errors : [])
      console.error(`uncaught: ${line}`);
    return 1;
  } finally {
    if (browser)
      await Promise.race([browser.close().catch(() => {}), sleep(10000)]);
    server.close();
  }
}

main(process.argv.slice(2)).then((status) => process.exit(status));
