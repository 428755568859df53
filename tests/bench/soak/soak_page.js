// The stand-in player page of the soak program: a busy player, compressed in
// time. Every call through the bridge carries a sequence number and every
// answer is checked against it; the counts go to the soak program with each
// tick, whose answer says whether to wait, run or stop. SOAK_LOAD is set by
// the page that wraps this script (which load of the page this is), and so is
// SOAK_INTERVALS (see `every`).
(() => {
  'use strict';
  const load = window.SOAK_LOAD;
  window.TivloPlayer = { isInitialized: () => true };

  const bridge = () => window.__BRIDGE__;
  const title = 'Тивалона | Клиент';
  const kBigBytes = 1 << 20;
  const kKeptErrors = 8;

  // One figure per kind of traffic. `pending` maps a sequence number to when
  // it was sent; what is still pending after the final drain is lost.
  const kinds = Object.create(null);
  const errors = [];
  function kind(name) {
    if (!kinds[name]) {
      kinds[name] = { sent: 0, answered: 0, misrouted: 0, disorder: 0, errors: 0, lost: 0,
                      pending: new Map() };
    }
    return kinds[name];
  }
  function sent(name, seq) {
    const k = kind(name);
    k.sent += 1;
    k.pending.set(seq, Date.now());
  }
  // An answer for `seq`: right when it was pending and `good` holds.
  function answered(name, seq, good, detail) {
    const k = kind(name);
    if (!k.pending.delete(seq)) {
      k.misrouted += 1;
      note(name + ': answer for ' + seq + ' that was not pending' + (detail ? ' (' + detail + ')' : ''));
      return;
    }
    if (good) {
      k.answered += 1;
    } else {
      k.misrouted += 1;
      note(name + ' ' + seq + ': wrong answer' + (detail ? ' (' + detail + ')' : ''));
    }
  }
  function failed(name, seq, reason) {
    const k = kind(name);
    k.pending.delete(seq);
    k.errors += 1;
    note(name + ' ' + seq + ': ' + (reason && reason.message ? reason.message : String(reason)));
  }
  function note(text) {
    errors.push(new Date().toISOString() + ' ' + text);
    if (errors.length > kKeptErrors) errors.shift();
  }
  // A kind whose answers are events: they must come in the order sent.
  function inOrder(name, seq) {
    const k = kind(name);
    if (k.last !== undefined && seq !== k.last + 1) {
      k.disorder += 1;
      note(name + ': ' + seq + ' after ' + k.last);
    }
    k.last = seq;
  }

  let state = 'wait';
  const timers = [];
  // Each kind's interval in milliseconds; SOAK_INTERVALS, set by the page
  // that wraps this script, may change some (0: that kind is off).
  function every(name, ms, work) {
    const intervals = window.SOAK_INTERVALS || {};
    if (typeof intervals[name] === 'number') ms = intervals[name];
    if (ms <= 0) return;
    let busy = false;
    let seq = 0;
    timers.push(setInterval(async () => {
      // One at a time: a slow answer delays the next call, it does not pile
      // calls up (a stuck kind shows as pending, not as a growing queue).
      if (busy || state !== 'run') return;
      busy = true;
      try {
        await work(++seq);
      } catch (e) {
        note('uncaught: ' + e);
      } finally {
        busy = false;
      }
    }, ms));
  }

  // --- HTTP --------------------------------------------------------------
  function expectedBigChar(seq, i) {
    return 33 + ((i * 7 + seq * 13) % 90);
  }
  every('small', 1000, async (seq) => {
    sent('small', seq);
    try {
      const response = await bridge().http.fetch(location.origin + '/soak/small?seq=' + seq);
      const data = response.data;
      answered('small', seq, response.status === 200 && data && data.seq === seq &&
               Array.isArray(data.items) && data.items.length === 8, JSON.stringify(data));
    } catch (e) {
      failed('small', seq, e);
    }
  });
  every('big', 60000, async (seq) => {
    sent('big', seq);
    try {
      const response = await bridge().http.fetch(location.origin + '/soak/big?seq=' + seq,
                                                 { responseType: 2 });
      const body = response.data;
      let bad = -1;
      if (typeof body === 'string' && body.length === kBigBytes) {
        for (let i = 0; i < body.length; ++i) {
          if (body.charCodeAt(i) !== expectedBigChar(seq, i)) {
            bad = i;
            break;
          }
        }
      }
      answered('big', seq, response.status === 200 && typeof body === 'string' &&
               body.length === kBigBytes && bad === -1 &&
               response.headers['x-soak-seq'] === String(seq),
               'length ' + (body && body.length) + ', first bad byte ' + bad);
    } catch (e) {
      failed('big', seq, e);
    }
  });
  // A client of its own now and then: made, used once, dropped.
  every('client', 30000, async (seq) => {
    sent('client', seq);
    try {
      const client = await bridge().http.getClient({ connectTimeout: 5 });
      const response = await client.get(location.origin + '/soak/small?seq=' + seq);
      await client.drop();
      answered('client', seq, response.data && response.data.seq === seq);
    } catch (e) {
      failed('client', seq, e);
    }
  });

  // --- Clipboard ---------------------------------------------------------
  every('clipboard', 2000, async (seq) => {
    const text = 'soak ' + load + ' clipboard ' + seq + ' ёжик';
    sent('clipboard', seq);
    try {
      await bridge().clipboard.writeText(text);
      const back = await bridge().clipboard.readText();
      answered('clipboard', seq, back === text, back);
    } catch (e) {
      failed('clipboard', seq, e);
    }
  });

  // --- Window queries ------------------------------------------------------
  let expectedSize = null;  // physical size last set, once its resize came
  every('query', 1000, async (seq) => {
    const main = bridge().window.getCurrent();
    // The answer is the size at some moment between the call and the
    // answer: a resize event may overtake an answer taken just before it.
    const before = [expectedSize, resizeWanted];
    sent('query', seq);
    try {
      const [visible, name, size] = await Promise.all([main.isVisible(), main.title(),
                                                       main.innerSize()]);
      const is = (s) => s && size.width === s.width && size.height === s.height;
      const sizeRight = !expectedSize || [...before, expectedSize, resizeWanted].some(is);
      answered('query', seq, visible === true && name === title && sizeRight,
               visible + ' ' + name + ' ' + size.width + 'x' + size.height);
    } catch (e) {
      failed('query', seq, e);
    }
  });

  // --- Events from this page to every window, and back ----------------------
  // Each emit waits for the one before, so deliveries must come in order.
  // The second window echoes the pings sent once it has said it listens.
  let echoFrom = null;
  every('ping', 300, async (seq) => {
    sent('ping', seq);
    if (auxReady) {
      if (echoFrom === null) echoFrom = seq;
      sent('echo', seq);
    }
    try {
      await bridge().event.emit('soak:ping', { seq, load });
    } catch (e) {
      failed('ping', seq, e);
      if (kind('echo').pending.delete(seq)) kind('echo').sent -= 1;
    }
  });
  // Listeners registered and removed all the time, as a player's views come
  // and go.
  every('once', 2000, async (seq) => {
    sent('once', seq);
    try {
      await bridge().event.once('soak:once', (event) => {
        answered('once', seq, event.payload && event.payload.seq === seq);
      });
      await bridge().event.emit('soak:once', { seq });
    } catch (e) {
      failed('once', seq, e);
    }
  });

  // --- The second window -------------------------------------------------
  // It shows an app page (a local document, so the whole bridge is open to
  // it) and gets its script from here: it echoes every ping back to this
  // window and sends a stream of its own.
  const auxScript = `(() => {
    if (window.__soakAux) return;
    window.__soakAux = true;
    const B = window.__BRIDGE__;
    const main = new B.window.WebviewWindow('main', { skip: true });
    let seq = 0;
    let busy = false;
    setInterval(async () => {
      if (busy) return;
      busy = true;
      try { await main.emit('soak:aux', { seq: ++seq }); } finally { busy = false; }
    }, 400);
    // One echo after the other: emits in flight together may be delivered
    // in either order.
    let echoes = Promise.resolve();
    B.event.listen('soak:ping', (event) => {
      const payload = event.payload;
      echoes = echoes.then(() => main.emit('soak:echo', payload)).catch(() => {});
    }).then(() => main.emit('soak:aux-ready', null));
  })();`;
  let auxReady = false;
  let aux = null;
  function startAux() {
    aux = new (bridge().window.WebviewWindow)('aux', {
      url: 'main.js', visible: false, width: 320, height: 200, title: 'soak aux',
    });
    const inject = () => {
      if (auxReady || state !== 'run') return;
      bridge().invoke('evaluate_javascript', { windowLabel: 'aux', payload: auxScript })
        .catch((e) => note('aux script: ' + e));
      setTimeout(inject, 3000);
    };
    aux.once('bridge://created', () => setTimeout(inject, 500));
    aux.once('bridge://error', (event) => note('aux window: ' + event.payload));
  }
  async function listenToAux() {
    const fromAux = new (bridge().window.WebviewWindow)('aux', { skip: true });
    const fromLoader = new (bridge().window.WebviewWindow)('loader', { skip: true });
    await fromAux.listen('soak:aux-ready', () => { auxReady = true; });
    await fromAux.listen('soak:echo', (event) => {
      const seq = event.payload && event.payload.seq;
      if (echoFrom === null || seq < echoFrom) return;
      inOrder('echo', seq);
      answered('echo', seq, event.windowLabel === 'aux' && event.payload.load === load);
    });
    let auxLast = 0;
    await fromAux.listen('soak:aux', (event) => {
      const seq = event.payload && event.payload.seq;
      const k = kind('aux');
      k.sent = Math.max(k.sent, seq);
      if (seq === auxLast + 1 && event.windowLabel === 'aux') {
        k.answered += 1;
      } else {
        k.disorder += 1;
        note('aux: ' + seq + ' after ' + auxLast + ' from ' + event.windowLabel);
      }
      auxLast = seq;
    });
    // Nothing comes from the loader under these names: a call is a misroute.
    for (const name of ['soak:echo', 'soak:aux']) {
      await fromLoader.listen(name, (event) => {
        kind(name === 'soak:echo' ? 'echo' : 'aux').misrouted += 1;
        note('listener for the loader called with ' + name + ' from ' + event.windowLabel);
      });
    }
  }
  every('showhide', 30000, async (seq) => {
    if (!auxReady) return;
    const show = seq % 2 === 1;
    sent('showhide', seq);
    try {
      await (show ? aux.show() : aux.hide());
      const visible = await aux.isVisible();
      answered('showhide', seq, visible === show, 'visible ' + visible);
    } catch (e) {
      failed('showhide', seq, e);
    }
  });

  // --- Resizes: a command of this page, an event of the shell --------------
  let resizeSeq = 0;
  let resizeWanted = null;
  every('resize', 60000, async (seq) => {
    const size = seq % 2 === 1 ? { width: 840, height: 640 } : { width: 800, height: 600 };
    resizeSeq = seq;
    resizeWanted = size;
    sent('resize', seq);
    try {
      await bridge().window.getCurrent().setSize(new (bridge().window.LogicalSize)(size.width,
                                                                                    size.height));
    } catch (e) {
      failed('resize', seq, e);
    }
  });

  // --- Reports -------------------------------------------------------------
  function report(final) {
    const now = Date.now();
    const out = { load, state, final, kinds: {}, errors };
    for (const [name, k] of Object.entries(kinds)) {
      let oldest = 0;
      for (const at of k.pending.values()) oldest = Math.max(oldest, now - at);
      out.kinds[name] = { sent: k.sent, answered: k.answered, misrouted: k.misrouted,
                          disorder: k.disorder, errors: k.errors, lost: k.lost,
                          pending: k.pending.size, oldestMs: oldest };
    }
    return JSON.stringify(out);
  }

  async function start() {
    const own = bridge().event;
    await own.listen('soak:ping', (event) => {
      const seq = event.payload && event.payload.seq;
      inOrder('ping', seq);
      answered('ping', seq, event.windowLabel === 'main' && event.payload.load === load);
    });
    await bridge().window.getCurrent().onResized((event) => {
      const size = event.payload;
      if (resizeWanted && size.width === resizeWanted.width &&
          size.height === resizeWanted.height && kind('resize').pending.has(resizeSeq)) {
        answered('resize', resizeSeq, true);
        expectedSize = resizeWanted;
      }
    });
    await listenToAux();
    startAux();
  }

  // After the run: no new calls; what is still pending after the drain is
  // lost. The aux stream is counted by what arrived, so it has none.
  async function drain() {
    const deadline = Date.now() + 30000;
    while (Date.now() < deadline &&
           Object.values(kinds).some((k) => k.pending.size > 0)) {
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    for (const [name, k] of Object.entries(kinds)) {
      k.lost += k.pending.size;
      for (const seq of k.pending.keys()) note(name + ' ' + seq + ': never answered');
      k.pending.clear();
    }
  }

  let ticking = false;
  setInterval(async () => {
    if (ticking || state === 'done') return;
    ticking = true;
    try {
      const response = await fetch('/soak/tick?load=' + load,
                                   { method: 'POST', body: report(false) });
      const order = (await response.text()).trim();
      if (order === 'run' && state === 'wait') {
        await start();
        state = 'run';
      } else if (order === 'stop' && state === 'run') {
        state = 'draining';
        await drain();
        state = 'done';
        await fetch('/soak/tick?load=' + load, { method: 'POST', body: report(true) });
      }
    } catch (e) {
      note('tick: ' + e);
    } finally {
      ticking = false;
    }
  }, 2000);
})();
