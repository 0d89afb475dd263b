// The scripts the shell evaluates in the pages, run against pages that do and do not define the names they use.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeWindow, generatedScript, plain, run } from './harness.mjs';

function desktopPage({ withEmit = true } = {}) {
  const emitted = [];
  const hydrated = [];
  const QIRANO = {
    state: { islandActive: false, islandCfg: { position: 'top-center' }, settings: { onboardingDone: false } },
    hydrateAll: () => hydrated.push(true),
  };
  if (withEmit) QIRANO.emit = (name, payload) => emitted.push([name, plain(payload)]);
  return { win: fakeWindow({ QIRANO }), QIRANO, emitted, hydrated };
}

function islandDocument() {
  const removedClasses = [];
  const removedElements = [];
  const overlay = { remove: () => removedElements.push('qirano-onboarding-overlay') };
  const document = {
    body: { classList: { remove: (name) => removedClasses.push(name) } },
    getElementById: (id) => (id === 'qirano-onboarding-overlay' ? overlay : null),
  };
  return { document, removedClasses, removedElements };
}

test('island shown and hidden scripts set the flag and announce the island configuration', () => {
  for (const [name, active] of [['island_shown', true], ['island_hidden', false]]) {
    const page = desktopPage();
    page.QIRANO.state.islandActive = !active;
    run(page.win, generatedScript(name));
    assert.equal(page.QIRANO.state.islandActive, active, name);
    assert.deepEqual(page.emitted, [['island', { position: 'top-center' }]], name);

    const silent = desktopPage({ withEmit: false });
    run(silent.win, generatedScript(name));
    assert.equal(silent.QIRANO.state.islandActive, active, `${name} without emit`);

    for (const globals of [{}, { QIRANO: {} }, { QIRANO: { state: null } }]) {
      assert.doesNotThrow(() => run(fakeWindow(globals), generatedScript(name)), name);
    }
  }
});

test('island configuration sync hands the page the configuration object it sent', () => {
  const raw = '{"position":"bottom-right","width_pct":80,"theme":{"accent":"#fff"}}';
  const received = [];
  const win = fakeWindow({ __QIRANO_SYNC_ISLAND_CFG__: (cfg) => received.push(plain(cfg)) });
  run(win, generatedScript('island_config_sync', raw));
  assert.deepEqual(received, [JSON.parse(raw)]);

  assert.doesNotThrow(() => run(fakeWindow(), generatedScript('island_config_sync', raw)));

  // The page receives the value re-written, never the text: what is not exactly one JSON value makes no script.
  run(win, generatedScript('island_config_sync', ' [1, "a\u0041", {"b": null}] '));
  assert.deepEqual(received[1], [1, 'aA', { b: null }]);
  for (const bad of ['{"position":', '0);globalThis.__injected=1;(', '{} {}', '1 2', '', 'undefined', "{'a':1}"]) {
    assert.throws(() => generatedScript('island_config_sync', bad), { status: 3 }, bad);
  }
  assert.equal(received.length, 2);
});

test('onboarding start keeps the request pending until the page can start it', () => {
  const win = fakeWindow();
  run(win, generatedScript('onboarding_start', 4294967295, true));
  assert.deepEqual(plain(win.__QIRANO_PENDING_DESKTOP_ONBOARDING__), { startStep: 4294967295, force: true });

  const started = [];
  win.__QIRANO_START_DESKTOP_ONBOARDING__ = (request) => started.push(plain(request));
  // Runs again in the same page: the block-scoped constant must not clash.
  run(win, generatedScript('onboarding_start', 0, false));
  run(win, generatedScript('onboarding_start', 7, true));
  assert.deepEqual(started, [{ startStep: 0, force: false }, { startStep: 7, force: true }]);
  assert.equal(win.__QIRANO_PENDING_DESKTOP_ONBOARDING__, null);
});

test('onboarding end in the island page removes the overlay and returns to island mode', () => {
  const doc = islandDocument();
  const modes = [];
  run(fakeWindow({ document: doc.document, __QIRANO_ISLAND_MODE__: (on) => modes.push(on) }),
    generatedScript('onboarding_end_island'));
  assert.deepEqual(doc.removedClasses, ['desktop-onboarding-stage']);
  assert.deepEqual(doc.removedElements, ['qirano-onboarding-overlay']);
  assert.deepEqual(modes, [true]);

  // No overlay element and no island-mode function: nothing to do, no error.
  const bare = islandDocument();
  bare.document.getElementById = () => null;
  assert.doesNotThrow(() => run(fakeWindow({ document: bare.document }), generatedScript('onboarding_end_island')));
  assert.deepEqual(bare.removedClasses, ['desktop-onboarding-stage']);
});

test('onboarding end in the desktop page marks onboarding done and rehydrates', () => {
  const page = desktopPage();
  run(page.win, generatedScript('onboarding_end_desktop'));
  assert.equal(page.QIRANO.state.settings.onboardingDone, true);
  assert.equal(page.QIRANO.state.islandActive, true);
  assert.deepEqual(page.hydrated, [true]);

  const noHydrate = desktopPage();
  delete noHydrate.QIRANO.hydrateAll;
  assert.doesNotThrow(() => run(noHydrate.win, generatedScript('onboarding_end_desktop')));
  assert.equal(noHydrate.QIRANO.state.settings.onboardingDone, true);

  // Only the first statement is guarded: a page without the state object stops at the last one, having changed
  // nothing; the shell ignores the error.
  const empty = fakeWindow();
  assert.throws(() => run(empty, generatedScript('onboarding_end_desktop')), { name: 'ReferenceError' });
  assert.equal(empty.QIRANO, undefined);
});

test('the tunnel reply reaches a page that listens and is ignored by one that does not', () => {
  const reply = '{"ok":true,"url":"https://a.example/?x=1&y=2"}';
  const received = [];
  run(fakeWindow({ __QIRANO_TUNNEL_UPDATED__: (r) => received.push(plain(r)) }), generatedScript('tunnel_update', reply));
  assert.deepEqual(received, [JSON.parse(reply)]);
  assert.doesNotThrow(() => run(fakeWindow(), generatedScript('tunnel_update', reply)));
});
