// The views that share one web process: the engine's notice that the process ended reaches each of them only
// after the engine has told them all, in the order the views were made.
#pragma once

#include <glib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace qirano::gtk {

// The engine tells every view of a failed process one after another, from one call; a view that loads again
// from inside that call starts a process before the others have been told. A related view joins the running
// process of the view it was made with only when that view has one of its own, so the view shared with must
// load first: it was made first, as a view can only be related to one that already exists. Shared by the views
// of one group; destroying the last owner drops whatever is still pending.
class SharedProcessViews : public std::enable_shared_from_this<SharedProcessViews> {
 public:
  using Deliver = std::function<void()>;

  SharedProcessViews() = default;
  ~SharedProcessViews();
  SharedProcessViews(const SharedProcessViews&) = delete;
  SharedProcessViews& operator=(const SharedProcessViews&) = delete;

  // A new member, after all earlier ones: its place in the group.
  std::size_t join();
  // Member `place` was told its process ended; `deliver` passes that on, on the main loop once the engine's
  // call is over, in place order. A second end before then replaces the first.
  void ended(std::size_t place, Deliver deliver);
  // Member `place` goes away: an end it still had pending is dropped.
  void leave(std::size_t place);
  // The shell is about to end the process because its page stopped answering: the ends the engine reports
  // until they have been passed on are that one.
  void ending_unanswered() { ending_unanswered_ = true; }
  bool ends_unanswered() const { return ending_unanswered_; }

 private:
  static gboolean on_idle(gpointer self);

  std::vector<Deliver> pending_;  // by place; empty when nothing is pending
  guint idle_ = 0;
  bool ending_unanswered_ = false;
};

}  // namespace qirano::gtk
