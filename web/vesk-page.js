// The page around the browser edition: the title, the canvas at the device's
// pixel ratio, the URL parameters, the music, full screen and the message
// shown where WebGL 2 is missing.
//
// The page and the program (vesk.js and vesk.wasm, the host compiled with
// Emscripten) meet in Emscripten's Module object:
//   page -> program  Module.canvas       the WebGL 2 canvas
//                    Module.arguments    the URL parameters as the demo's
//                                        options: ?start=S -> --start S,
//                                        ?still=S -> --still S, ?stats -> --stats
//                    Module.veskMusic    the soundtrack's <audio> element, its
//                                        metadata loaded (null for a still)
//                    Module._vesk_play() a click: play from the start position
//                    Module._vesk_stop() Escape or full screen left: end the run
//                    Module._vesk_draw_still()  the still again (the canvas
//                                        changed size, which clears it)
//   program -> page  Module.veskReady()  programs built, ready to play
//                    Module.veskStillDone()  the still frame is drawn
//                    Module.veskEnded()  the run ended (music over or stopped)
//                    "vesk: ..." on stderr  an error (a bad option): the message,
//                                        in the page's words (?start= for --start)
// The program's main() parses the options, opens the canvas and builds the
// programs, then returns; frames run from emscripten_set_main_loop.
//
// The state is written into body[data-state] for people and tests alike:
// loading, title, playing, still, message.
'use strict';

(function () {
  const body = document.body;
  const title = document.getElementById('title');
  const screen = document.getElementById('screen');
  const message = document.getElementById('message');

  // The title page's lines: the production's name, and under it at half its
  // size what to do.
  const kTitleLines = [{ text: 'Vesk Design', size: 2 }, { text: 'click to start', size: 1 }];

  function setState(state) {
    body.dataset.state = state;
  }

  function showMessage(text) {
    title.hidden = true;
    screen.hidden = true;
    message.textContent = text;
    message.hidden = false;
    setState('message');
  }

  // The URL parameters that take seconds, and the program's options they
  // become.
  const kSecondsParameters = [['start', '--start'], ['still', '--still']];

  // A message of the program's in the page's words: "?start=" where the
  // command line says "--start".
  function pageWords(text) {
    for (const [name, option] of kSecondsParameters)
      text = text.split(option).join(`?${name}=`);
    return text;
  }

  // ?start=S and ?still=S take seconds; their ranges are checked by the
  // program's option parser, the same as on the desktop, and its messages
  // shown in the page's words. What is no number is refused here already,
  // in the same words.
  function readParameters(search) {
    const query = new URLSearchParams(search);
    const parameters = { args: [], still: false, problem: '' };
    for (const [name, option] of kSecondsParameters) {
      if (!query.has(name))
        continue;
      const text = query.get(name);
      if (query.getAll(name).length > 1) {
        parameters.problem = `?${name}= is given more than once`;
        return parameters;
      }
      if (text.trim() === '' || !Number.isFinite(Number(text))) {
        parameters.problem = `?${name}= needs a number of seconds, not '${text}'`;
        return parameters;
      }
      parameters.args.push(option, text);
    }
    if (query.has('start') && query.has('still')) {
      parameters.problem = '?start= and ?still= exclude each other';
      return parameters;
    }
    parameters.still = query.has('still');
    if (query.has('stats'))
      parameters.args.push('--stats');
    return parameters;
  }

  // What the scenes need: WebGL 2 (render targets are RGB8, which WebGL 2
  // renders into without extensions).
  const kNeededExtensions = [];

  function missingGraphics() {
    const gl = document.createElement('canvas').getContext('webgl2');
    if (!gl)
      return 'This production needs WebGL 2, which this browser does not offer.';
    const missing = kNeededExtensions.filter((name) => !gl.getExtension(name));
    if (missing.length > 0)
      return `This production needs the WebGL 2 extension ${missing.join(', ')}, which this browser does not offer.`;
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose)
      lose.loseContext();
    return '';
  }

  // A canvas of the window's size in device pixels; true when that changed
  // its size (which clears it).
  function fitToWindow(canvas) {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(window.innerWidth * ratio));
    const height = Math.max(1, Math.round(window.innerHeight * ratio));
    if (canvas.width === width && canvas.height === height)
      return false;
    canvas.width = width;
    canvas.height = height;
    return true;
  }

  // The title in the production's 8x8 font (vesk-font.js, made from
  // common/font/glyphs.txt): whole-pixel scaling, the lines centred one under
  // the other with a blank line of the small size between them, on black.
  // The widest line takes about half the canvas's width.
  function drawTitle() {
    fitToWindow(title);
    const context = title.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, title.width, title.height);
    const font = window.VESK_FONT;
    const widest = Math.max(...kTitleLines.map((line) => 8 * line.text.length * line.size));
    const unit = Math.max(1, Math.floor((title.width * 0.5) / widest));
    const height = kTitleLines.reduce((sum, line) => sum + 8 * line.size * unit, 0) +
                   8 * unit * (kTitleLines.length - 1);
    let top = Math.floor((title.height - height) / 2);
    context.fillStyle = '#fff';
    for (const line of kTitleLines) {
      const scale = line.size * unit;
      const left = Math.floor((title.width - 8 * line.text.length * scale) / 2);
      for (let i = 0; i < line.text.length; ++i) {
        const rows = font.glyphs[line.text.charCodeAt(i) - font.first];
        for (let row = 0; row < 8; ++row)
          for (let column = 0; column < 8; ++column)
            if (rows[row] & (1 << column))
              context.fillRect(left + (8 * i + column) * scale, top + row * scale, scale, scale);
      }
      top += 8 * scale + 8 * unit;
    }
  }

  // The music as a blob: a media element seeks in it whether or not the
  // server answers range requests (Python's http.server does not, and an
  // element streaming from it cannot seek).
  function loadMusic() {
    return fetch('vesk.m4a')
      .then((response) => {
        if (!response.ok)
          throw new Error(`the music (vesk.m4a) did not load: ${response.status}`);
        return response.blob();
      })
      .then((blob) => new Promise((resolve, reject) => {
        const audio = new Audio();
        audio.preload = 'auto';
        audio.addEventListener('loadedmetadata', () => resolve(audio), { once: true });
        audio.addEventListener('error', () => reject(new Error('this browser does not play the music (AAC in MP4)')),
                               { once: true });
        audio.src = URL.createObjectURL(blob);
      }));
  }

  function loadProgram(parameters, music) {
    window.Module = {
      canvas: screen,
      arguments: parameters.args,
      veskMusic: music,
      print: (text) => console.log(text),
      // Before each frame of a run: the canvas follows the window, its pixel
      // ratio too, which changes without a resize event when the window
      // moves to a screen of another density. (A false return would skip the
      // frame.)
      preMainLoop: () => {
        fitToWindow(screen);
      },
      // The program's one-line errors ("vesk: ...", a bad option among
      // them) replace the page; main() returning leaves the runtime alive,
      // so no exit status tells of them.
      printErr: (text) => {
        console.error(text);
        if (text.startsWith('vesk: ') && body.dataset.state !== 'playing')
          showMessage(pageWords(text.slice('vesk: '.length)));
      },
      veskReady: () => {
        if (parameters.still)
          return;
        title.hidden = false;
        screen.hidden = true;
        drawTitle();
        setState('title');
      },
      veskStillDone: () => setState('still'),
      veskEnded: () => {
        if (document.fullscreenElement)
          document.exitFullscreen().catch(() => {});
        screen.hidden = true;
        title.hidden = false;
        drawTitle();
        setState('title');
      },
      onAbort: (what) => showMessage(`the program stopped: ${what}`),
    };
    const script = document.createElement('script');
    script.src = 'vesk.js';
    script.addEventListener('error', () => showMessage('This build has no program (vesk.js) yet.'));
    document.body.appendChild(script);
  }

  // Whether the present run has had full screen: only its own leaving it
  // ends it, not a late leave of the run before (whose exit is still under
  // way when a quick click starts the next).
  let runHadFullscreen = false;

  function play() {
    if (body.dataset.state !== 'title')
      return;
    runHadFullscreen = false;
    title.hidden = true;
    screen.hidden = false;
    fitToWindow(screen);
    setState('playing');
    window.Module._vesk_play();
    // A start at or past the music's end has ended the run already
    // (veskEnded): the title is back and stays in its window.
    if (body.dataset.state === 'playing')
      document.documentElement.requestFullscreen().catch(() => {});
  }

  function stop() {
    if (body.dataset.state === 'playing')
      window.Module._vesk_stop();
  }

  const parameters = readParameters(window.location.search);
  const problem = parameters.problem || missingGraphics();
  if (problem) {
    showMessage(problem);
    return;
  }
  if (parameters.still) {
    title.hidden = true;
    screen.hidden = false;
    fitToWindow(screen);
    loadProgram(parameters, null);
  } else {
    drawTitle();
    loadMusic().then((music) => loadProgram(parameters, music)).catch((error) => showMessage(error.message));
  }

  // The canvas shown follows the window: the title is drawn again, a still
  // too (a canvas cleared by its new size); a run's frames read the canvas's
  // size themselves (and preMainLoop fits it before each).
  function followWindow() {
    if (!title.hidden && fitToWindow(title))
      drawTitle();
    if (!screen.hidden && fitToWindow(screen) && body.dataset.state === 'still')
      window.Module._vesk_draw_still();
  }

  // The pixel ratio changes without a resize when the window moves to a
  // screen of another density: a media query on the present ratio says when
  // it stops matching. (Headless Chromium's emulated ratio does not tell
  // these queries; a run's frames check the ratio themselves.)
  function watchPixelRatio() {
    window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
      followWindow();
      watchPixelRatio();
    }, { once: true });
  }

  title.addEventListener('click', play);
  // Full screen belongs to a run. Escape makes the browser leave it, which
  // ends the run; without full screen the key reaches the page. A request
  // granted after its run has ended (at once, or by an early Escape) is
  // undone.
  document.addEventListener('fullscreenchange', () => {
    if (document.fullscreenElement) {
      if (body.dataset.state === 'playing')
        runHadFullscreen = true;
      else
        document.exitFullscreen().catch(() => {});
    } else if (runHadFullscreen) {
      runHadFullscreen = false;
      stop();
    }
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape')
      stop();
  });
  window.addEventListener('resize', followWindow);
  watchPixelRatio();
})();
