// The page around the browser edition: the title, the canvas at the device's
// pixel ratio, the URL parameters, the files loaded while the title says so,
// the music, full screen, and the messages shown in the title's place when
// something is missing.
//
// The page and the program (vesk.js and vesk.wasm, the host compiled with
// Emscripten) meet in Emscripten's Module object:
//   page -> program  Module.canvas       the WebGL 2 canvas
//                    Module.arguments    the URL parameters as the demo's
//                                        options: ?start=S -> --start S,
//                                        ?still=S -> --still S, ?stats -> --stats
//                    Module.wasmBinary   vesk.wasm, fetched by the page
//                    Module.veskMusic    the soundtrack's <audio> element,
//                                        loaded and playable (null for a still),
//                                        or, once it failed, a silent clock
//                                        with the same members
//                    Module._vesk_play() a click: play from the start position
//                    Module._vesk_stop() Escape or full screen left: end the run
//                    Module._vesk_draw_still()  the still again (the canvas
//                                        changed size, which clears it)
//   program -> page  Module.veskReady()  programs built, ready to play (for a
//                                        still: about to draw it)
//                    Module.veskStillDone()  the still frame is drawn
//                    Module.veskEnded()  the run ended (music over or stopped)
//                    Module.veskMusicFailed(error)  the music's play() was
//                                        refused: the silent clock takes over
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

  // A device whose main pointer is a finger is tapped, not clicked.
  const touch = window.matchMedia('(hover: none) and (pointer: coarse)').matches;
  const kStartHint = touch ? 'tap to start' : 'click to start';
  const kName = 'Vesk Design';

  function setState(state) {
    body.dataset.state = state;
  }

  // A failure in a viewer's words, where the title stood; the technical
  // detail goes to the console.
  function showMessage(text, detail) {
    if (detail)
      console.error(`vesk: ${detail}`);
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

  // The title's second line: what loads, then what to do.
  let hint = 'loading...';

  // The title in the production's 8x8 font (vesk-font.js, made from
  // common/font/glyphs.txt): whole-pixel scaling, the production's name and
  // under it at half its size the hint, centred one under the other with a
  // blank line of the small size between them, on black. The name takes
  // about half the canvas's width; the lines keep their size while the hint
  // changes.
  function drawTitle() {
    fitToWindow(title);
    const lines = [{ text: kName, size: 2 }, { text: hint, size: 1 }];
    const context = title.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, title.width, title.height);
    const font = window.VESK_FONT;
    const unit = Math.max(1, Math.floor((title.width * 0.5) / (8 * kName.length * 2)));
    const height = lines.reduce((sum, line) => sum + 8 * line.size * unit, 0) + 8 * unit * (lines.length - 1);
    let top = Math.floor((title.height - height) / 2);
    context.fillStyle = '#fff';
    for (const line of lines) {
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

  // The title as a button for keyboards and screen readers: named after the
  // production and what it does, unavailable while the files load.
  function showTitle(text) {
    if (body.dataset.state !== 'loading' && body.dataset.state !== 'title')
      return;
    hint = text;
    const ready = body.dataset.state === 'title';
    title.setAttribute('aria-label', ready ? `${kName}: play the production full screen, with sound` :
                                             `${kName}: ${text}`);
    title.setAttribute('aria-disabled', ready ? 'false' : 'true');
    title.hidden = false;
    drawTitle();
  }

  // A file that did not come, in a viewer's words: a page opened from disk
  // (whose fetches a browser may refuse), a missing file, or a server that
  // did not answer.
  class LoadFailure extends Error {
    constructor(text, detail) {
      super(text);
      this.detail = detail;
    }
  }

  function fetchFailure(name, error) {
    if (window.location.protocol === 'file:')
      return new LoadFailure('This page must be served, not opened as a file: start scripts/serve-web.sh and open the address it prints.',
                             `${name}: ${error.message}`);
    return new LoadFailure('The demo\'s files could not be loaded: the server did not answer.', `${name}: ${error.message}`);
  }

  // One of the demo's files; `progress(loaded, total)` as its bytes come.
  function fetchFile(name, progress) {
    return fetch(name)
      .catch((error) => {
        throw fetchFailure(name, error);
      })
      .then((response) => {
        if (response.status === 404)
          throw new LoadFailure(`The demo's files are incomplete: ${name} is missing.`, `${name}: 404`);
        if (!response.ok)
          throw new LoadFailure(`The demo's files could not be loaded: the server refused ${name}.`,
                                `${name}: ${response.status}`);
        const total = Number(response.headers.get('Content-Length')) || 0;
        if (!progress || !response.body || !total)
          return response.blob();
        const reader = response.body.getReader();
        const chunks = [];
        let loaded = 0;
        const next = () => reader.read().then(({ done, value }) => {
          if (done)
            return new Blob(chunks);
          chunks.push(value);
          loaded += value.length;
          progress(loaded, total);
          return next();
        });
        return next();
      });
  }

  // The music's encodings, the first one this browser plays taken: AAC in
  // MP4, else Opus in WebM (a browser without its system's AAC decoder).
  const kMusic = [
    { file: 'vesk.m4a', type: 'audio/mp4; codecs="mp4a.40.2"' },
    { file: 'vesk.webm', type: 'audio/webm; codecs="opus"' },
  ];

  // The music as a blob: a media element seeks in it whether or not the
  // server answers range requests (Python's http.server does not, and an
  // element streaming from it cannot seek). Ready when the element can
  // play, having decoded its first data. The encodings are tried in order
  // among those this browser says it plays: one it then fails to decode (a
  // browser that claims AAC without the decoder) makes way for the next, and
  // a browser that decodes none says so before the title is offered.
  function loadMusic(progress) {
    const probe = document.createElement('audio');
    const choices = kMusic.filter((choice) => probe.canPlayType(choice.type) !== '');
    const next = (failures) => {
      const music = choices.shift();
      if (!music)
        return Promise.reject(new LoadFailure('This browser cannot play the production\'s music (AAC or Opus).',
                                              failures.join('; ') || 'canPlayType is empty for ' +
                                              kMusic.map((m) => m.type).join(' and ')));
      return fetchFile(music.file, progress).then((blob) => new Promise((resolve) => {
        const audio = new Audio();
        audio.preload = 'auto';
        audio.dataset.file = music.file;  // which encoding plays, for people and tests
        const failed = () => {
          const error = audio.error;
          console.error(`vesk: ${music.file} does not play here: media error ` +
                        (error ? `${error.code} ${error.message}` : '?'));
          audio.removeAttribute('src');
          resolve(next(failures.concat(`${music.file}: media error ${error ? error.code : '?'}`)));
        };
        audio.addEventListener('canplay', () => {
          audio.removeEventListener('error', failed);
          resolve(audio);
        }, { once: true });
        audio.addEventListener('error', failed, { once: true });
        audio.src = URL.createObjectURL(blob);
      }));
    };
    return next([]);
  }

  // The program's two files, fetched with the music at the same time.
  function loadProgramFiles() {
    return Promise.all([fetchFile('vesk.js').then((blob) => blob.text()),
                        fetchFile('vesk.wasm').then((blob) => blob.arrayBuffer())]);
  }

  // The music's clock without its sound, in the element's place
  // (Module.veskMusic) once the element has failed: what the program reads
  // of it (duration, currentTime, paused, ended, play, pause) runs on in
  // real time from where the music stood, as the desktop's silent clock
  // does without an audio output.
  function silentClock(duration, position, playing) {
    let base = Math.min(position, duration);
    let since = null; // performance.now() when it started playing
    const now = () => (since === null ? base : Math.min(duration, base + (performance.now() - since) / 1000));
    const clock = {
      duration,
      get currentTime() {
        return now();
      },
      set currentTime(seconds) {
        base = Math.max(0, Math.min(duration, seconds));
        if (since !== null)
          since = performance.now();
      },
      get ended() {
        return now() >= duration;
      },
      get paused() {
        return since === null || now() >= duration;
      },
      play() {
        if (now() >= duration)
          base = 0;
        else
          base = now();
        since = performance.now();
        return Promise.resolve();
      },
      pause() {
        base = now();
        since = null;
      },
    };
    if (playing)
      clock.play();
    return clock;
  }

  // The music failed: a decoder or the audio output gave up, or play() was
  // refused. The element makes way for the silent clock, so that a run goes
  // on in step with where the music would be, never on a frozen picture.
  function silenceMusic(detail) {
    const music = window.Module.veskMusic;
    if (!music || !(music instanceof HTMLMediaElement))
      return;
    console.error(`vesk: ${detail}; the music's clock runs on silently`);
    const playing = body.dataset.state === 'playing' && !music.ended;
    window.Module.veskMusic = silentClock(musicDuration, musicPosition(), playing);
    music.removeAttribute('src');
    music.load();
  }

  // The music's length when it loaded, and where it last stood while its
  // source was intact: an element whose source fails may have lost both.
  let musicDuration = 0;
  let musicPosition = () => 0;

  function followMusic(audio) {
    musicDuration = audio.duration;
    let position = 0;
    let intact = true;
    audio.addEventListener('emptied', () => {
      intact = false;
    });
    audio.addEventListener('timeupdate', () => {
      if (intact && Number.isFinite(audio.currentTime))
        position = audio.currentTime;
    });
    musicPosition = () => (intact && Number.isFinite(audio.currentTime) ? audio.currentTime : position);
  }

  function startProgram(parameters, music, [script, wasm]) {
    window.Module = {
      canvas: screen,
      arguments: parameters.args,
      wasmBinary: wasm,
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
        if (text.startsWith('vesk: ') && body.dataset.state !== 'playing' && body.dataset.state !== 'message')
          showMessage(pageWords(text.slice('vesk: '.length)));
      },
      veskReady: () => {
        if (parameters.still) {
          // The still is drawn next, in the same task: the indicator stays
          // until it is done.
          screen.hidden = false;
          title.hidden = true;
          return;
        }
        screen.hidden = true;
        setState('title');
        showTitle(kStartHint);
        title.focus();
      },
      veskStillDone: () => setState('still'),
      veskEnded: () => {
        if (document.fullscreenElement && document.exitFullscreen)
          document.exitFullscreen().catch(() => {});
        screen.hidden = true;
        setState('title');
        showTitle(kStartHint);
        title.focus();
      },
      veskMusicFailed: (error) => silenceMusic(`the music did not start: ${error.name}: ${error.message}`),
      onAbort: (what) => showMessage('The demo stopped: this browser could not run it.', `aborted: ${what}`),
    };
    const element = document.createElement('script');
    element.textContent = script;
    document.body.appendChild(element);
  }

  // Whether the present run has had full screen: only its own leaving it
  // ends it, not a late leave of the run before (whose exit is still under
  // way when a quick click starts the next). And whether its request is
  // still unanswered.
  let runHadFullscreen = false;
  let fullscreenAsked = false;

  // Full screen where the browser offers it; a phone's browser may have no
  // Fullscreen API at all, and the run then plays in the window.
  function askFullscreen() {
    const root = document.documentElement;
    if (!document.fullscreenEnabled || typeof root.requestFullscreen !== 'function')
      return;
    fullscreenAsked = true;
    const answered = () => {
      fullscreenAsked = false;
    };
    root.requestFullscreen().then(answered, answered);
  }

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
      askFullscreen();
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
  setState('loading');
  showTitle(hint);
  const failed = (error) => {
    if (error instanceof LoadFailure)
      showMessage(error.message, error.detail);
    else
      showMessage('The demo could not start in this browser.', String(error && error.stack || error));
  };
  const program = loadProgramFiles();
  if (parameters.still) {
    fitToWindow(screen);
    program.then((files) => startProgram(parameters, null, files)).catch(failed);
  } else {
    const music = loadMusic((loaded, total) => showTitle(`loading... ${Math.floor((100 * loaded) / total)}%`));
    Promise.all([music, program])
      .then(([audio, files]) => {
        // A music element that fails later (a decoder giving up in the
        // middle, an audio output that will not open) gives way to the
        // silent clock.
        const failedLater = () => {
          audio.removeEventListener('error', failedLater);
          silenceMusic(`the music failed: media error ${audio.error ? `${audio.error.code} ${audio.error.message}` : '?'}`);
        };
        audio.addEventListener('error', failedLater);
        followMusic(audio);
        startProgram(parameters, audio, files);
      })
      .catch(failed);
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
  // The title is a button: Enter and Space start the run too.
  title.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      play();
    }
  });
  // A click or tap on a run that is not full screen (a browser without the
  // Fullscreen API, or one that refused it) ends it: a phone has no Escape.
  screen.addEventListener('click', () => {
    if (body.dataset.state === 'playing' && !document.fullscreenElement && !fullscreenAsked)
      stop();
  });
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
