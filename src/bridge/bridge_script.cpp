/*
 * Builds the script that installs window.QiranoHostBridge in a page. Every bridge method posts a
 * JSON message with a type field through window.ipc. The page's source label is written, as it
 * stands, between double quotes twice: once as the source property and once inside the drag_window
 * message.
 */
#include "bridge/bridge_script.h"

namespace qirano {

namespace {

// Opens the object; the quoted label follows as the value of source.
constexpr std::string_view BRIDGE_HEAD = R"JS(
        window.QiranoHostBridge = {
            available: true,
            source: )JS";

// Ends inside the drag_window message so that the quoted label follows as its source value.
constexpr std::string_view BRIDGE_MIDDLE = R"JS(,
            toggleIsland: () => window.ipc.postMessage(JSON.stringify({ type: "toggle_island" })),
            showDesktop: () => window.ipc.postMessage(JSON.stringify({ type: "show_desktop" })),
            dragWindow: () => window.ipc.postMessage(JSON.stringify({ type: "drag_window", source: )JS";

constexpr std::string_view BRIDGE_TAIL = R"JS( })),
            windowControl: (action) => {
                const a = String(action || "").toLowerCase();
                if (a === "minimize") window.ipc.postMessage(JSON.stringify({ type: "minimize_window" }));
                else if (a === "maximize") window.ipc.postMessage(JSON.stringify({ type: "toggle_maximize" }));
                else window.ipc.postMessage(JSON.stringify({ type: "close_window" }));
            },
            minimizeWindow: () => window.ipc.postMessage(JSON.stringify({ type: "minimize_window" })),
            toggleMaximize: () => window.ipc.postMessage(JSON.stringify({ type: "toggle_maximize" })),
            closeWindow: () => window.ipc.postMessage(JSON.stringify({ type: "close_window" })),
            startTunnel: () => window.ipc.postMessage(JSON.stringify({ type: "start_tunnel" })),
            setIslandExpanded: (expanded) => window.ipc.postMessage(JSON.stringify({ type: "set_island_expanded", expanded: Boolean(expanded) })),
            setIslandConfig: (cfg) => window.ipc.postMessage(JSON.stringify({
                type: "set_island_config",
                width_pct: cfg && cfg.width_pct,
                height_pct: cfg && cfg.height_pct,
                position: cfg && cfg.position,
                islandShape: cfg && cfg.islandShape,
                always_on_top: cfg && cfg.always_on_top,
                raw_json: cfg ? JSON.stringify(cfg) : null
            })),
            applyBinaryUpdate: () => window.ipc.postMessage(JSON.stringify({ type: "apply_binary_update" })),
            setAppIcon: (preset) => window.ipc.postMessage(JSON.stringify({ type: "set_app_icon", preset: String(preset || "qirano_core") })),
            setOnboardingStage: (active, opts) => window.ipc.postMessage(JSON.stringify({
                type: "set_onboarding_stage",
                active: Boolean(active),
                start_step: (opts && typeof opts.startStep === "number") ? Math.max(0, Math.floor(opts.startStep)) : 0,
                force: Boolean(opts && opts.force)
            })),
            setOnboardingClickThrough: (ignore) => window.ipc.postMessage(JSON.stringify({ type: "set_onboarding_click_through", ignore: Boolean(ignore) })),
            openExternal: (url) => window.ipc.postMessage(JSON.stringify({ type: "open_external", url }))
        };
        )JS";

}  // namespace

std::string bridge_script(std::string_view source_label) {
  std::string text;
  // Room for the three fixed parts, the two copies of the label and the four quote characters
  // around them.
  text.reserve(BRIDGE_HEAD.size() + BRIDGE_MIDDLE.size() + BRIDGE_TAIL.size() + 2 * source_label.size() + 4);
  text += BRIDGE_HEAD;
  text += '"';
  text += source_label;
  text += '"';
  text += BRIDGE_MIDDLE;
  text += '"';
  text += source_label;
  text += '"';
  text += BRIDGE_TAIL;
  return text;
}

}  // namespace qirano
