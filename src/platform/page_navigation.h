// The rules that keep a view on the pages of its start URL's origin, shared by every web view port: which
// top-level navigations load, which are refused, and when the shell's own scripts may run in a document.
#pragma once

#include <string>
#include <string_view>

namespace qirano {

// In the shell the start URL's origin is always the backend's; the port tests load pages from servers of their own.
//
// A port asks top_level_navigation_verdict before a navigation of the view's top-level document loads anything
// it can still hold back: a link, location.href, a form, a reload, and each server redirect of such a load.
// Frames are not asked about: they never get the bridge. A refused navigation leaves the current document as it
// is, not reloaded; HandOver means refuse, then hand the target once to the view's new-window callback, with the
// current document and whether a click or key press led to it, where it meets the same checks as a new window.
enum class NavigationVerdict { Load, Refuse, HandOver };

// `home_url`: the view's start URL. `document_url`: its committed document (empty before the first). `redirect`:
// the server redirected an earlier load to `target_url`; a redirect is never handed on.
NavigationVerdict top_level_navigation_verdict(std::string_view home_url, std::string_view document_url,
                                               std::string_view target_url, bool redirect);

// Scripts of the shell (evaluate_script) run only while the committed document has the start URL's origin;
// otherwise the port drops them and writes a debug line.
bool may_run_shell_scripts(std::string_view home_url, std::string_view committed_url);

// The user-script pattern that limits a script to the documents of the start URL's scheme and host
// ("http://host/*"): such patterns cannot name a port, so a script limited this way checks the port itself
// (origin_script_condition).
std::string origin_script_pattern(std::string_view home_url);

// A JavaScript condition, true only in a document of the start URL's origin (for engines without an allow-list
// for their document-start scripts).
std::string origin_script_condition(std::string_view home_url);

}  // namespace qirano
