// The views that share one web process: the engine's notice that the process ended reaches each of them only
// after the engine has told them all, in the order the views were made.
#include "platform/gtk/shared_process_views.h"

#include <utility>

namespace qirano::gtk {

SharedProcessViews::~SharedProcessViews() {
  if (idle_ != 0) g_source_remove(idle_);
}

std::size_t SharedProcessViews::join() {
  pending_.emplace_back();
  return pending_.size() - 1;
}

void SharedProcessViews::ended(std::size_t place, Deliver deliver) {
  if (place >= pending_.size()) return;
  pending_[place] = std::move(deliver);
  // Default priority: ahead of redraws, which a loaded machine has plenty of.
  if (idle_ == 0) idle_ = g_idle_add_full(G_PRIORITY_DEFAULT, &SharedProcessViews::on_idle, this, nullptr);
}

void SharedProcessViews::leave(std::size_t place) {
  if (place < pending_.size()) pending_[place] = nullptr;
}

gboolean SharedProcessViews::on_idle(gpointer self) {
  auto* views = static_cast<SharedProcessViews*>(self);
  views->idle_ = 0;
  views->ending_unanswered_ = false;
  // A delivery may destroy views, the last owner of this group included.
  const auto keep = views->shared_from_this();
  for (std::size_t place = 0; place < views->pending_.size(); ++place) {
    Deliver deliver = std::exchange(views->pending_[place], nullptr);
    if (deliver) deliver();
  }
  return G_SOURCE_REMOVE;
}

}  // namespace qirano::gtk
