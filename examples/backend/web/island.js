// The island bar: the page-side names the shell calls, the expanded panel and the onboarding overlay.
"use strict";
(() => {
  const $ = (id) => document.getElementById(id);
  const call = (method, ...args) => {
    const b = window.QiranoHostBridge;
    if (b && typeof b[method] === "function") b[method](...args);
  };
  let expanded = false;

  const setExpanded = (on) => {
    expanded = on;
    document.body.classList.toggle("expanded", on);
    call("setIslandExpanded", on);
  };

  // The shell passes on the configuration object the desktop page sent.
  window.__QIRANO_SYNC_ISLAND_CFG__ = (cfg) => {
    if (!cfg || typeof cfg !== "object") return;
    if (typeof cfg.position === "string") $("cfg-position").textContent = cfg.position;
    if (typeof cfg.islandShape === "string") {
      $("cfg-shape").textContent = cfg.islandShape;
      document.body.className = document.body.className.replace(/\bshape-\S+/g, "").trim();
      document.body.classList.add("shape-" + (cfg.islandShape || "classic"));
    }
  };

  window.__QIRANO_TUNNEL_UPDATED__ = (reply) => {
    $("tunnel-url").textContent = reply && reply.url ? reply.url : JSON.stringify(reply);
  };

  // Back to the bar once the onboarding ends (the shell has already removed the overlay and stage class).
  window.__QIRANO_ISLAND_MODE__ = (on) => {
    if (on) document.body.classList.remove("expanded");
    expanded = false;
  };

  const STEPS = [
    ["أهلاً بك في QIRANO AI OS", "هذه الجزيرة العائمة ترافقك فوق كل النوافذ."],
    ["سطح المكتب", "النافذة الكبيرة تحوي التطبيق كاملاً؛ اسحبها من شريط العنوان."],
    ["اختصار سريع", "اضغط Alt+Shift+M للتبديل بين سطح المكتب والجزيرة."],
    ["جرّب بنفسك", "زر «جرّب» يمرّر نقراتك إلى ما تحت الطبقة لبضع ثوانٍ."],
  ];

  function showOnboarding(request) {
    document.body.classList.add("desktop-onboarding-stage");
    let step = Math.min(Number(request && request.startStep) || 0, STEPS.length - 1);
    $("qirano-onboarding-overlay")?.remove();
    const overlay = document.createElement("div");
    overlay.id = "qirano-onboarding-overlay";
    overlay.innerHTML = `<div class="onb-card"><div class="onb-steps"></div><h2></h2><p></p>
      <div class="row"><button class="primary" data-act="next">التالي</button>
      <button data-act="try">جرّب</button><button data-act="end">إنهاء</button></div></div>`;
    const paint = () => {
      overlay.querySelector(".onb-steps").textContent = `الخطوة ${step + 1} من ${STEPS.length}`;
      overlay.querySelector("h2").textContent = STEPS[step][0];
      overlay.querySelector("p").textContent = STEPS[step][1];
    };
    overlay.addEventListener("click", (e) => {
      const act = e.target.dataset && e.target.dataset.act;
      if (act === "next") {
        if (step + 1 < STEPS.length) { step += 1; paint(); } else call("setOnboardingStage", false);
      } else if (act === "end") {
        call("setOnboardingStage", false);
      } else if (act === "try") {
        // The overlay cannot be clicked while clicks pass through it, so it takes them back by itself.
        overlay.classList.add("passing");
        call("setOnboardingClickThrough", true);
        setTimeout(() => { overlay.classList.remove("passing"); call("setOnboardingClickThrough", false); }, 5000);
      }
    });
    paint();
    document.body.append(overlay);
    if (window.DEMO_TOUR) tourAck("onboarding");
  }
  window.__QIRANO_START_DESKTOP_ONBOARDING__ = showOnboarding;

  $("grip").addEventListener("mousedown", (e) => { if (e.button === 0) call("dragWindow"); });
  $("btn-desktop").onclick = () => call("showDesktop");
  $("btn-expand").onclick = () => setExpanded(!expanded);
  $("btn-hide").onclick = () => call("toggleIsland");
  $("btn-tunnel").onclick = () => call("startTunnel");
  $("btn-onboarding").onclick = () => call("setOnboardingStage", true, { startStep: 0, force: false });

  const tick = () => { $("clock").textContent = new Date().toLocaleTimeString("en-GB", { hour: "2-digit", minute: "2-digit" }); };
  tick();
  setInterval(tick, 30000);

  // A request that arrived before this script ran is waiting for us.
  const pending = window.__QIRANO_PENDING_DESKTOP_ONBOARDING__;
  if (pending) {
    window.__QIRANO_PENDING_DESKTOP_ONBOARDING__ = null;
    showOnboarding(pending);
  }

  function tourAck(step) {
    requestAnimationFrame(() => requestAnimationFrame(() =>
      fetch("/api/demo/tour/ack", { method: "POST", body: JSON.stringify({ page: "island", step }) })));
  }
  async function followTour() {
    tourAck("ready");
    const acts = { expand: () => setExpanded(true), collapse: () => setExpanded(false) };
    for (;;) {
      let step = null;
      try {
        step = (await (await fetch("/api/demo/tour/next?page=island")).json()).step;
      } catch (_) {
        return;
      }
      if (!step || !acts[step]) continue;
      acts[step]();
      tourAck(step);
    }
  }
  if (window.DEMO_TOUR) followTour();
})();
