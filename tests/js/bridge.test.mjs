// The bridge object in a page: what each method posts, and what the shell makes of it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dispatchPosted, fakeWindow, generatedScript, plain, run } from './harness.mjs';

function pageWithBridge(label) {
  const posted = [];
  const win = fakeWindow({ ipc: { postMessage: (text) => { posted.push(text); } } });
  run(win, generatedScript('bridge', label));
  return { bridge: win.QiranoHostBridge, posted };
}

const ev = (event) => ({ event });
const rejected = (kind) => ({ rejected: kind });

// [call, posted text, what the dispatcher did with it]
const CASES = [
  [(b) => b.toggleIsland(), '{"type":"toggle_island"}', ev({ type: 'toggle_island' })],
  [(b) => b.showDesktop(), '{"type":"show_desktop"}', ev({ type: 'show_desktop' })],
  [(b) => b.dragWindow(), '{"type":"drag_window","source":"desktop"}', ev({ type: 'drag_window', source: 'desktop' })],
  [(b) => b.windowControl('MINIMIZE'), '{"type":"minimize_window"}', ev({ type: 'minimize_window' })],
  [(b) => b.windowControl('Maximize'), '{"type":"toggle_maximize"}', ev({ type: 'toggle_maximize' })],
  [(b) => b.windowControl(), '{"type":"close_window"}', ev({ type: 'close_window' })],
  [(b) => b.windowControl('close'), '{"type":"close_window"}', ev({ type: 'close_window' })],
  [(b) => b.windowControl('restore'), '{"type":"close_window"}', ev({ type: 'close_window' })],
  [(b) => b.minimizeWindow(), '{"type":"minimize_window"}', ev({ type: 'minimize_window' })],
  [(b) => b.toggleMaximize(), '{"type":"toggle_maximize"}', ev({ type: 'toggle_maximize' })],
  [(b) => b.closeWindow(), '{"type":"close_window"}', ev({ type: 'close_window' })],
  [(b) => b.startTunnel(), '{"type":"start_tunnel"}', ev({ type: 'start_tunnel' })],
  [(b) => b.setIslandExpanded('yes'), '{"type":"set_island_expanded","expanded":true}',
    ev({ type: 'set_island_expanded', expanded: true })],
  [(b) => b.setIslandExpanded(), '{"type":"set_island_expanded","expanded":false}',
    ev({ type: 'set_island_expanded', expanded: false })],
  [(b) => b.setIslandConfig({ position: 'bottom-right' }),
    '{"type":"set_island_config","position":"bottom-right","raw_json":"{\\"position\\":\\"bottom-right\\"}"}',
    ev({ type: 'set_island_config', position: 'bottom-right', raw_json: '{"position":"bottom-right"}' })],
  [(b) => b.setIslandConfig(null),
    '{"type":"set_island_config","width_pct":null,"height_pct":null,"position":null,"islandShape":null,' +
      '"always_on_top":null,"raw_json":null}',
    ev({ type: 'set_island_config' })],
  [(b) => b.setIslandConfig(), '{"type":"set_island_config","raw_json":null}', ev({ type: 'set_island_config' })],
  [(b) => b.setIslandConfig({ width_pct: 80, height_pct: 60.5, position: 'top-left', islandShape: 'pill',
    always_on_top: false, theme: { accent: '#fff' } }),
    '{"type":"set_island_config","width_pct":80,"height_pct":60.5,"position":"top-left","islandShape":"pill",' +
      '"always_on_top":false,"raw_json":"{\\"width_pct\\":80,\\"height_pct\\":60.5,\\"position\\":\\"top-left\\",' +
      '\\"islandShape\\":\\"pill\\",\\"always_on_top\\":false,\\"theme\\":{\\"accent\\":\\"#fff\\"}}"}',
    ev({ type: 'set_island_config', width_pct: 80, height_pct: 60.5, position: 'top-left', islandShape: 'pill',
      always_on_top: false, raw_json: '{"width_pct":80,"height_pct":60.5,"position":"top-left",' +
        '"islandShape":"pill","always_on_top":false,"theme":{"accent":"#fff"}}' })],
  [(b) => b.setIslandConfig({ width_pct: '80' }), null, rejected('value of the wrong type')],
  [(b) => b.setIslandConfig({ position: 3 }), null, rejected('value of the wrong type')],
  [(b) => b.setIslandConfig({ always_on_top: 1 }), null, rejected('value of the wrong type')],
  [(b) => b.applyBinaryUpdate(), '{"type":"apply_binary_update"}', ev({ type: 'apply_binary_update' })],
  [(b) => b.setAppIcon(), '{"type":"set_app_icon","preset":"qirano_core"}', ev({ type: 'set_app_icon', preset: 'qirano_core' })],
  [(b) => b.setAppIcon(''), '{"type":"set_app_icon","preset":"qirano_core"}', ev({ type: 'set_app_icon', preset: 'qirano_core' })],
  [(b) => b.setAppIcon(null), '{"type":"set_app_icon","preset":"qirano_core"}', ev({ type: 'set_app_icon', preset: 'qirano_core' })],
  [(b) => b.setAppIcon(5), '{"type":"set_app_icon","preset":"5"}', ev({ type: 'set_app_icon', preset: '5' })],
  [(b) => b.setOnboardingStage(true), '{"type":"set_onboarding_stage","active":true,"start_step":0,"force":false}',
    ev({ type: 'set_onboarding_stage', active: true, start_step: 0, force: false })],
  [(b) => b.setOnboardingStage(1, { startStep: 2.7, force: 1 }),
    '{"type":"set_onboarding_stage","active":true,"start_step":2,"force":true}',
    ev({ type: 'set_onboarding_stage', active: true, start_step: 2, force: true })],
  [(b) => b.setOnboardingStage(0, { startStep: -3 }),
    '{"type":"set_onboarding_stage","active":false,"start_step":0,"force":false}',
    ev({ type: 'set_onboarding_stage', active: false, start_step: 0, force: false })],
  [(b) => b.setOnboardingStage(true, { startStep: '2' }),
    '{"type":"set_onboarding_stage","active":true,"start_step":0,"force":false}',
    ev({ type: 'set_onboarding_stage', active: true, start_step: 0, force: false })],
  [(b) => b.setOnboardingStage(true, { startStep: 4294967295.5 }),
    '{"type":"set_onboarding_stage","active":true,"start_step":4294967295,"force":false}',
    ev({ type: 'set_onboarding_stage', active: true, start_step: 4294967295, force: false })],
  [(b) => b.setOnboardingStage(true, { startStep: NaN }),
    '{"type":"set_onboarding_stage","active":true,"start_step":null,"force":false}', rejected('value of the wrong type')],
  [(b) => b.setOnboardingStage(true, { startStep: Infinity }), null, rejected('value of the wrong type')],
  [(b) => b.setOnboardingStage(true, { startStep: 4294967296 }), null, rejected('integer out of range')],
  [(b) => b.setOnboardingStage(true, { startStep: 1e21 }),
    '{"type":"set_onboarding_stage","active":true,"start_step":1e+21,"force":false}', rejected('value of the wrong type')],
  [(b) => b.setOnboardingClickThrough(0), '{"type":"set_onboarding_click_through","ignore":false}',
    ev({ type: 'set_onboarding_click_through', ignore: false })],
  [(b) => b.setOnboardingClickThrough('x'), '{"type":"set_onboarding_click_through","ignore":true}',
    ev({ type: 'set_onboarding_click_through', ignore: true })],
  [(b) => b.openExternal('http://x/?a=1&b=%PATH%+c'), '{"type":"open_external","url":"http://x/?a=1&b=%PATH%+c"}',
    { open: 'http://x/?a=1&b=%PATH%+c' }],
  [(b) => b.openExternal('file:///etc/passwd'), '{"type":"open_external","url":"file:///etc/passwd"}',
    { dropped: 'open_external' }],
  [(b) => b.openExternal(), '{"type":"open_external"}', rejected('missing required field')],
  [(b) => b.openExternal(5), '{"type":"open_external","url":5}', rejected('value of the wrong type')],
];

function postAll() {
  const { bridge, posted } = pageWithBridge('desktop');
  for (const [call] of CASES) {
    const before = posted.length;
    assert.equal(call(bridge), undefined, 'methods return nothing');
    assert.equal(posted.length, before + 1, `one post per call: ${call}`);
  }
  return posted;
}

test('each method posts one JSON text built from its arguments', () => {
  const posted = postAll();
  CASES.forEach(([call, text], i) => {
    if (text !== null) assert.equal(posted[i], text, String(call));
  });
});

test('every posted text reaches the shell as the expected event, URL or rejection', () => {
  const posted = postAll();
  const outcomes = dispatchPosted(posted);
  CASES.forEach(([call, , outcome], i) => assert.deepEqual(outcomes[i], outcome, `${call} posted ${posted[i]}`));
});

test('the bridge object names its page; only the drag message differs between pages', () => {
  const desktop = pageWithBridge('desktop');
  const island = pageWithBridge('island');
  assert.deepEqual(Object.keys(island.bridge), [
    'available', 'source', 'toggleIsland', 'showDesktop', 'dragWindow', 'windowControl', 'minimizeWindow',
    'toggleMaximize', 'closeWindow', 'startTunnel', 'setIslandExpanded', 'setIslandConfig', 'applyBinaryUpdate',
    'setAppIcon', 'setOnboardingStage', 'setOnboardingClickThrough', 'openExternal',
  ]);
  assert.equal(island.bridge.available, true);
  assert.equal(island.bridge.source, 'island');
  assert.equal(desktop.bridge.source, 'desktop');
  island.bridge.dragWindow();
  desktop.bridge.dragWindow();
  assert.deepEqual(dispatchPosted([...island.posted, ...desktop.posted]), [
    ev({ type: 'drag_window', source: 'island' }),
    ev({ type: 'drag_window', source: 'desktop' }),
  ]);
});
