// The desktop page: application state the shell talks to (window.QIRANO) and a control for every bridge method.
"use strict";
(() => {
  const $ = (id) => document.getElementById(id);
  const bridge = () => window.QiranoHostBridge;
  const call = (method, ...args) => {
    const b = bridge();
    if (b && typeof b[method] === "function") b[method](...args);
  };

  const listeners = {};
  window.QIRANO = {
    state: {
      islandActive: false,
      islandCfg: { position: "top-center", islandShape: "classic", width_pct: 100, height_pct: 100, always_on_top: true },
      settings: { onboardingDone: false },
      tunnel: null,
    },
    on(name, fn) { (listeners[name] = listeners[name] || []).push(fn); },
    emit(name, payload) { (listeners[name] || []).forEach((fn) => fn(payload)); },
    hydrateAll() { render(); },
  };
  const state = window.QIRANO.state;

  function render() {
    $("island-state").textContent = state.islandActive ? "ظاهرة" : "مخفية";
    $("onb-done").textContent = state.settings.onboardingDone ? "نعم" : "لا";
    $("tunnel-url").textContent = state.tunnel && state.tunnel.url ? state.tunnel.url : "—";
    const badge = $("bridge-badge");
    badge.textContent = bridge() ? "متصل بالغلاف" : "في المتصفح";
    badge.classList.toggle("ok", !!bridge());
  }
  window.QIRANO.on("island", render);

  // The shell hands the tunnel reply to both pages; the desktop shows the address.
  window.__QIRANO_TUNNEL_UPDATED__ = (reply) => {
    state.tunnel = reply;
    render();
  };

  // Title bar: a press on the free area starts a window-manager move, as a native title bar would.
  $("drag-area").addEventListener("mousedown", (e) => {
    if (e.button === 0) call("dragWindow");
  });
  $("drag-area").addEventListener("dblclick", () => call("toggleMaximize"));
  $("btn-minimize").onclick = () => call("minimizeWindow");
  $("btn-maximize").onclick = () => call("toggleMaximize");
  $("btn-close").onclick = () => call("closeWindow");

  $("btn-island").onclick = () => call("toggleIsland");
  $("btn-expand").onclick = () => call("setIslandExpanded", true);
  $("btn-collapse").onclick = () => call("setIslandExpanded", false);
  $("btn-apply-cfg").onclick = () => {
    const cfg = {
      position: $("cfg-position").value,
      islandShape: $("cfg-shape").value,
      width_pct: Number($("cfg-width").value),
      height_pct: Number($("cfg-height").value),
      always_on_top: $("cfg-top").checked,
    };
    state.islandCfg = cfg;
    call("setIslandConfig", cfg);
  };

  const startOnboarding = () =>
    call("setOnboardingStage", true, { startStep: Number($("onb-step").value) || 0, force: $("onb-force").checked });
  $("btn-onboarding").onclick = startOnboarding;
  $("btn-tunnel").onclick = () => call("startTunnel");
  $("btn-open").onclick = () => call("openExternal", $("ext-url").value);
  $("btn-update").onclick = () => {
    if (confirm("تطبيق التحديث الآن؟ سيُعاد تشغيل التطبيق.")) call("applyBinaryUpdate");
  };

  // Icon presets: the backend remembers the choice, then the shell re-reads the backend's icon.
  async function choosePreset(name) {
    const r = await fetch("/api/os/appearance/app-icon", {
      method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ preset: name }),
    });
    if (r.ok) {
      call("setAppIcon", name);
      loadPresets();
    }
  }
  async function drawPreset(canvas, name) {
    // Preview of the real pixels: the backend renders the current preset, so render each by asking for it.
    const size = 32;
    const r = await fetch(`/api/os/appearance/app-icon.rgba?size=${size}&preview=${encodeURIComponent(name)}`);
    if (!r.ok) return;
    const bytes = new Uint8ClampedArray(await r.arrayBuffer());
    if (bytes.length !== size * size * 4) return;
    canvas.width = canvas.height = size;
    canvas.getContext("2d").putImageData(new ImageData(bytes, size, size), 0, 0);
  }
  async function loadPresets() {
    const r = await fetch("/api/os/appearance/presets");
    if (!r.ok) return;
    const { presets, current } = await r.json();
    const box = $("icon-presets");
    box.replaceChildren();
    for (const name of presets) {
      const b = document.createElement("button");
      b.className = "swatch" + (name === current ? " active" : "");
      b.title = name;
      const c = document.createElement("canvas");
      c.style.width = c.style.height = "32px";
      b.append(c);
      b.onclick = () => choosePreset(name);
      box.append(b);
      drawPreset(c, name);
    }
    $("icon-current").textContent = current;
  }

  async function refreshStatus() {
    try {
      const s = await (await fetch("/api/status")).json();
      $("status-line").textContent = `الخادم يعمل منذ ${Math.round(s.uptime_s)} ث`;
    } catch (_) {
      $("status-line").textContent = "الخادم لا يجيب";
    }
  }

  // Headless tour: the run command posts steps to the backend and waits for our acknowledgement after paint.
  const tourAck = (step) => requestAnimationFrame(() => requestAnimationFrame(() =>
    fetch("/api/demo/tour/ack", { method: "POST", body: JSON.stringify({ page: "desktop", step }) })));

  async function followTour() {
    tourAck("ready");
    const acts = { island: () => call("toggleIsland"), onboarding: startOnboarding, show: () => call("showDesktop") };
    for (;;) {
      let step = null;
      try {
        step = (await (await fetch("/api/demo/tour/next?page=desktop")).json()).step;
      } catch (_) {
        return;
      }
      if (!step || !acts[step]) continue;
      acts[step]();
      tourAck(step);
    }
  }

  render();
  loadPresets();
  refreshStatus();
  if (window.DEMO_TOUR) followTour();
})();
