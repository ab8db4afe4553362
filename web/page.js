// The page's script: one session at a time, each a fresh instance of the module on a fresh
// canvas, driven one frame per animation frame. Input from the canvas, the controls, a
// replay's file and the address goes to the module's one input path; nothing here steps,
// draws or checks a value itself.
'use strict';

// The settings' numbers in the module (SettingName): grid, dt, diff, visc, draw.
const kSettingNames = ['grid', 'dt', 'diff', 'visc', 'draw'];
const kAddressOptions = ['grid', 'dt', 'diff', 'visc', 'draw'];
// What a recording may hold, as the program reads it: 16 MiB.
const kMostRecordingBytes = 16 << 20;
// A touch that stays still this long is a right click; one that moves further is a drag.
const kHoldMilliseconds = 500;
const kStillPixels = 6;

let session = null;  // {module, canvas, ended, replayFrames, frameTimes}
let pageState = 'loading';  // then running, ended or refused
let pointer = {x: 0, y: 0};

const $ = (id) => document.getElementById(id);

function showMessage(text) { $('message').textContent = text; }

function pageFailed(why) {
  pageState = 'refused';
  showMessage(why);
  $('status').textContent = 'not running';
}

// The address's options as the command line spells them, one a line; the options the page
// does not know go to the program's parser too, which refuses them in its own words.
function addressOptions(params) {
  const lines = [];
  for (const [name, value] of params) {
    if (name === 'replay') continue;
    if (name === 'panel') {
      if (value === '1') lines.push('--panel');
      else if (value !== '0') lines.push('--panel=' + value);
      continue;
    }
    lines.push('--' + name + '=' + value);
  }
  return lines.join('\n');
}

function endSession(why) {
  if (!session || session.ended) return;
  session.ended = true;
  const checksum = session.module.ccall('velmar_checksum', 'string', [], []);
  $('checksum').textContent = 'checksum ' + checksum;
  pageState = 'ended';
  $('status').textContent = why;
  $('download-recording').disabled = false;
}

// Calls into the module; an Escape, live or replayed, ends the session there.
function call(work) {
  if (!session || session.ended) return;
  try {
    work(session.module);
  } catch (e) {
    if (e && e.name === 'ExitStatus') endSession('ended by Escape');
    else { session.ended = true; pageFailed('the session stopped: ' + e); throw e; }
  }
}

function freshCanvas() {
  const old = $('fluid');
  const canvas = old.cloneNode(false);
  old.replaceWith(canvas);
  // Kept after each frame, so that a picture or a screenshot reads what was drawn.
  const getContext = canvas.getContext.bind(canvas);
  canvas.getContext = (type, attributes) =>
    getContext(type, Object.assign({}, attributes, {preserveDrawingBuffer: true}));
  attachCanvasInput(canvas);
  return canvas;
}

async function startSession(recording, recordingName) {
  if (session) session.ended = true;
  pageState = 'loading';
  showMessage('');
  $('checksum').textContent = '';
  $('status').textContent = 'loading';
  if (typeof createVelmar !== 'function') {
    pageFailed('the module\'s script did not load');
    return;
  }
  const canvas = freshCanvas();
  let module;
  try {
    module = await createVelmar({canvas, print: (t) => console.log(t),
                                 printErr: (t) => console.warn(t)});
  } catch (e) {
    pageFailed('the module could not be loaded: ' + e);
    return;
  }
  const params = new URLSearchParams(location.search);
  const began = module.ccall('velmar_begin', 'number', ['string', 'string', 'string'],
                             [addressOptions(params), recording || '', recordingName || '']);
  if (!began) {
    pageFailed(module.ccall('velmar_refusal', 'string', [], []));
    return;
  }
  if (!module._velmar_open_canvas()) {
    pageFailed('this browser gives the page no WebGL');
    return;
  }
  $('controls').hidden = params.get('panel') === '0';
  session = {module, canvas, ended: false, frameTimes: [],
             replayFrames: recording ? module._velmar_replay_frames() : 0, shown: 0};
  $('replay-progress').hidden = !session.replayFrames;
  $('status').textContent = session.replayFrames ? 'replaying ' + recordingName : 'running';
  pageState = 'running';
  const own = session;
  requestAnimationFrame(() => runFrame(own));
}

function runFrame(own) {
  if (own !== session || own.ended) return;
  const started = performance.now();
  call((m) => m._velmar_frame());
  own.frameTimes.push(performance.now() - started);
  if (own.frameTimes.length > 300) own.frameTimes.shift();
  own.shown++;
  if (own.replayFrames) {
    const done = own.module._velmar_frames_drawn();
    $('replay-progress').value = Math.min(1, done / own.replayFrames);
    // A replay ends where the program's headless replay ends: after the last event's frame.
    if (!own.ended && done >= own.replayFrames && !own.module._velmar_replay_running()) {
      endSession('replayed');
    }
  }
  if (!own.ended) requestAnimationFrame(() => runFrame(own));
}

// Canvas pixels from a pointer's page position: the canvas may be shown scaled.
function canvasPixel(canvas, event) {
  const box = canvas.getBoundingClientRect();
  const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
  const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
  return {x, y};
}

function attachCanvasInput(canvas) {
  let buttons = 0;
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  canvas.addEventListener('mousedown', (e) => {
    e.preventDefault();
    canvas.focus();
    pointer = canvasPixel(canvas, e);
    buttons |= 1 << e.button;
    call((m) => m._velmar_mouse(e.button, 0, pointer.x, pointer.y));
  });
  window.addEventListener('mouseup', (e) => {
    if (canvas !== $('fluid') || !(buttons & (1 << e.button))) return;
    buttons &= ~(1 << e.button);
    pointer = canvasPixel(canvas, e);
    call((m) => m._velmar_mouse(e.button, 1, pointer.x, pointer.y));
  });
  window.addEventListener('mousemove', (e) => {
    if (canvas !== $('fluid')) return;
    pointer = canvasPixel(canvas, e);
    if (buttons) call((m) => m._velmar_motion(pointer.x, pointer.y));
  });
  attachTouch(canvas);
}

// One finger: moving, the left button from where it touched; still for half a second, a
// right click there. Sent as the mouse events they stand for, so that they are recorded so.
function attachTouch(canvas) {
  let touch = null;  // {id, start, dragging, timer}
  const at = (t) => canvasPixel(canvas, t);
  canvas.addEventListener('touchstart', (e) => {
    e.preventDefault();
    if (touch || e.changedTouches.length !== 1) return;
    const t = e.changedTouches[0];
    touch = {id: t.identifier, start: at(t), dragging: false};
    pointer = touch.start;
    touch.timer = setTimeout(() => {
      if (!touch || touch.dragging) return;
      const {x, y} = touch.start;
      call((m) => { m._velmar_mouse(2, 0, x, y); m._velmar_mouse(2, 1, x, y); });
      touch.held = true;
    }, kHoldMilliseconds);
  }, {passive: false});
  canvas.addEventListener('touchmove', (e) => {
    e.preventDefault();
    for (const t of e.changedTouches) {
      if (!touch || t.identifier !== touch.id || touch.held) continue;
      const p = at(t);
      pointer = p;
      if (!touch.dragging) {
        if (Math.hypot(p.x - touch.start.x, p.y - touch.start.y) < kStillPixels) continue;
        clearTimeout(touch.timer);
        touch.dragging = true;
        const {x, y} = touch.start;
        call((m) => m._velmar_mouse(0, 0, x, y));
      }
      call((m) => m._velmar_motion(p.x, p.y));
    }
  }, {passive: false});
  const finish = (e) => {
    for (const t of e.changedTouches) {
      if (!touch || t.identifier !== touch.id) continue;
      clearTimeout(touch.timer);
      const p = at(t);
      if (touch.dragging) call((m) => m._velmar_mouse(0, 1, p.x, p.y));
      touch = null;
    }
  };
  canvas.addEventListener('touchend', finish);
  canvas.addEventListener('touchcancel', finish);
}

function typingInControls(e) {
  const tag = e.target && e.target.tagName;
  return tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA';
}

document.addEventListener('keydown', (e) => {
  if (typingInControls(e) || e.ctrlKey || e.altKey || e.metaKey) return;
  const code = e.key === 'Escape' ? 27 : e.key.length === 1 ? e.key.charCodeAt(0) : -1;
  if (code < 0 || code > 255) return;
  e.preventDefault();
  call((m) => m._velmar_key(code, pointer.x, pointer.y));
});

function attachControls() {
  for (const control of document.querySelectorAll('[data-key]')) {
    // Blurred after use, so that the next space or Enter reaches the fluid, not the control.
    const press = () => {
      call((m) => m._velmar_press(control.dataset.key.charCodeAt(0)));
      control.blur();
    };
    control.addEventListener(control.tagName === 'BUTTON' ? 'click' : 'change', press);
  }
  const setting = (number, text, refusalShown) => call((m) => {
    const refusal = m.ccall('velmar_set', 'string', ['number', 'string'], [number, text]);
    if (refusalShown) refusalShown.textContent = refusal;
  });
  for (const box of document.querySelectorAll('.rate')) {
    const number = Number(box.dataset.setting);
    const refusal = box.querySelector('.refusal');
    for (const input of box.querySelectorAll('input')) {
      input.addEventListener('change', () => setting(number, input.value, refusal));
    }
  }
  $('drawing').addEventListener('change', (e) => setting(4, e.target.value, null));
  $('download-recording').addEventListener('click', () => {
    const text = recordingText();
    if (text !== null) saveFile(new Blob([text], {type: 'text/plain'}), 'session.rec');
  });
  $('save-picture').addEventListener('click', () => {
    if (session) session.canvas.toBlob((png) => saveFile(png, 'frame.png'), 'image/png');
  });
  $('replay-file').addEventListener('change', (e) => {
    if (e.target.files.length) replayFile(e.target.files[0]);
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dropping');
    if (e.dataTransfer.files.length) replayFile(e.dataTransfer.files[0]);
  });
}

function saveFile(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// The page's session so far, as the program's recorder wrote it.
function recordingText() {
  if (!session) return null;
  return session.module.FS.readFile('/session.rec', {encoding: 'utf8'});
}

// A recording's text, or the one line that says why it is none; the module then refuses a
// bad line as the program does.
function checkedRecording(bytes, name) {
  if (bytes.length > kMostRecordingBytes) {
    return {refusal: name + ': too large for a recording (more than 16 MiB)'};
  }
  if (bytes.includes(0)) return {refusal: name + ': not a recording (binary data)'};
  let text;
  try {
    text = new TextDecoder('utf-8', {fatal: true}).decode(bytes);
  } catch (e) {
    return {refusal: name + ': not a recording (not text)'};
  }
  if (text.length === 0) return {refusal: name + ': not a recording (empty)'};
  return {text};
}

async function replayBytes(bytes, name) {
  const checked = checkedRecording(bytes, name);
  if (checked.refusal) {
    pageFailed(checked.refusal);
    if (session) session.ended = true;
    return;
  }
  await startSession(checked.text, name);
}

async function replayFile(file) {
  await replayBytes(new Uint8Array(await file.arrayBuffer()), file.name);
}

async function replayAddress(address) {
  const url = new URL(address, location.href);
  if (url.origin !== location.origin) {
    pageFailed('replay: only recordings from this page\'s own site are loaded: ' + address);
    return;
  }
  let response;
  try {
    response = await fetch(url, {credentials: 'same-origin'});
  } catch (e) {
    pageFailed('replay ' + address + ': ' + e.message);
    return;
  }
  if (!response.ok) {
    pageFailed('replay ' + address + ': ' + response.status + ' ' + response.statusText);
    return;
  }
  await replayBytes(new Uint8Array(await response.arrayBuffer()), url.pathname.split('/').pop());
}

function format(value, digits) { return value === null ? 'not finite' : value.toFixed(digits); }

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : 0;
}

// Readouts and the controls' states, a few times a second.
function showReadouts() {
  if (session && !session.ended) {
    const m = session.module;
    const r = JSON.parse(m.ccall('velmar_readings', 'string', ['number', 'number'],
                                 [pointer.x, pointer.y]));
    const now = performance.now();
    if (session.lastShown !== undefined) {
      const seconds = (now - session.lastShownAt) / 1000;
      $('fps').textContent = ((session.shown - session.lastShown) / seconds).toFixed(1);
    }
    session.lastShown = session.shown;
    session.lastShownAt = now;
    $('step-time').textContent = format(r.step_ms, 2) + ' ms';
    $('frame-time').textContent = median(session.frameTimes).toFixed(2) + ' ms (median)';
    $('total-density').textContent = format(r.total_density, 3);
    $('largest-speed').textContent = format(r.largest_speed, 3);
    const p = r.pointer;
    $('pointer').textContent = p.in ? `(${p.i}, ${p.j}) density ${format(p.density, 3)} ` +
        `u ${format(p.u, 3)} v ${format(p.v, 3)}` : 'outside';
    for (const box of document.querySelectorAll('[data-state]')) {
      box.checked = r[box.dataset.state] === 1;
    }
    for (const box of document.querySelectorAll('.rate, #drawing')) {
      const number = Number(box.dataset.setting);
      const value = m.ccall('velmar_setting', 'string', ['number'], [number]);
      for (const input of box.tagName === 'SELECT' ? [box] : box.querySelectorAll('input')) {
        if (document.activeElement !== input) input.value = value;
      }
    }
  }
  setTimeout(showReadouts, 250);
}

function startPage() {
  window.addEventListener('error', (e) => showMessage('the page failed: ' + e.message));
  attachControls();
  showReadouts();
  const replay = new URLSearchParams(location.search).get('replay');
  if (replay) replayAddress(replay);
  else startSession('', '');
}

// What the browser tests read; the page itself does not use it.
window.velmarPage = {
  recordingText,
  state: () => pageState,
  checksum: () => $('checksum').textContent.replace('checksum ', ''),
  frameTimes: () => (session ? session.frameTimes.slice() : []),
  framesDrawn: () => (session ? session.module._velmar_frames_drawn() : 0),
};
