/*
 * Tests binary self-update: which file names count as pending or stale copies, which opened files
 * pass as executables for the host, and apply_binary_update's moves and restart request. elf_image
 * and pe_image build the smallest headers the checks accept, with sizes chosen to cut them short
 * on purpose. The fixture and the failure cases run the update against FakeHostPaths, whose opened
 * files report default_head unless facts override it.
 */
#include "backend/self_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "unit/backend/fake_ports.h"

namespace qirano {
namespace {

using testing::FakeHostPaths;
using testing::FakeProcessPort;

// The running executable's own path plus the suffix comes first, then the fixed name in the same
// folder plus the suffix. On Windows the fixed name keeps ".exe" before the suffix.
TEST(UpdateCandidates, OwnPathFirstThenTheFixedNameBesideIt) {
  EXPECT_EQ(update_candidates("/opt/q/shell", ".pending", HostKind::Posix),
            (std::vector<std::string>{"/opt/q/shell.pending", "/opt/q/qirano-ai-os.pending"}));
  EXPECT_EQ(update_candidates("/opt/q/shell", ".old", HostKind::Windows),
            (std::vector<std::string>{"/opt/q/shell.old", "/opt/q/QIRANO-AI-OS.exe.old"}));
}

TEST(RemoveStaleBinaries, DeletesEveryRegularLeftover) {
  FakeHostPaths host;
  host.exe = "/opt/q/shell";
  // Both ".old" candidates are regular files and get removed, so only "/opt/q/shell" remains.
  host.files = {{"/opt/q/shell", 0755}, {"/opt/q/shell.old", 0755}, {"/opt/q/qirano-ai-os.old", 0755}};
  host.dirs = {"/opt/q/shell.old.d"};
  remove_stale_binaries(host);
  EXPECT_EQ(host.files.size(), 1u);

  // When the executable already has the fixed name, both candidates are one path and remove_file
  // is called once.
  host.exe = "/opt/q/qirano-ai-os";  // both candidates are one file: one deletion, no second attempt
  host.files["/opt/q/qirano-ai-os.old"] = 0755;
  host.removed.clear();
  remove_stale_binaries(host);
  EXPECT_EQ(host.removed, std::vector<std::string>{"/opt/q/qirano-ai-os.old"});

  // Without an executable path there are no candidates, so the leftover stays.
  host.exe.reset();
  host.files["/opt/q/shell.old"] = 0755;
  remove_stale_binaries(host);
  EXPECT_TRUE(host.files.contains("/opt/q/shell.old"));
}

// The smallest files that pass for executables: an ELF with one loaded segment and a section table at its end,
// and a PE32+ with one section; `size` bytes in all, the tables placed for a file of `placed_for` bytes.
void put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> elf_image(std::size_t size = 1024, std::size_t placed_for = 1024,
                                    std::uint16_t machine = 62) {
  std::vector<std::uint8_t> bytes(size);
  // Writes that would pass the end are skipped, so a short image keeps just the valid prefix of
  // its headers.
  auto at = [&](std::size_t offset, std::uint64_t value, std::size_t width) {
    if (offset + width <= bytes.size()) put(bytes, offset, value, width);
  };
  at(0, 0x464C457F, 4);
  at(4, 2, 1);  // 64-bit
  at(5, 1, 1);  // little-endian
  at(16, 3, 2);  // position-independent executable
  at(18, machine, 2);
  at(32, 64, 8);               // program headers right after the header
  // With the defaults the table sits at 896 to 1024, so elf_image(900) cuts it off while the
  // header and segment entry remain.
  at(40, placed_for - 128, 8);  // two section headers at the end
  at(54, 56, 2);
  at(56, 1, 2);
  at(58, 64, 2);
  at(60, 2, 2);
  at(64, 1, 4);       // PT_LOAD
  at(64 + 8, 0, 8);   // from the start
  at(64 + 32, 512, 8);
  return bytes;
}

std::vector<std::uint8_t> pe_image(std::size_t size = 0x400, std::uint16_t magic = 0x20B) {
  // The headers are written into at least 0x200 bytes and then resized to `size`, so a smaller
  // size truncates them.
  std::vector<std::uint8_t> bytes(std::max<std::size_t>(size, 0x200));
  put(bytes, 0, 0x5A4D, 2);
  put(bytes, 0x3C, 0x80, 4);
  put(bytes, 0x80, 0x00004550, 4);
  put(bytes, 0x84, 0x8664, 2);
  put(bytes, 0x86, 1, 2);     // one section
  put(bytes, 0x94, 0xF0, 2);  // optional header size
  put(bytes, 0x98, magic, 2);
  put(bytes, 0x188 + 16, 0x200, 4);  // raw size
  // The section's data spans 0x200 to 0x400, so the default 0x400 holds it exactly and 0x300 ends
  // inside it.
  put(bytes, 0x188 + 20, 0x200, 4);  // raw offset
  bytes.resize(size);
  return bytes;
}

// update_file_fault returns no value for a file that passes and a reason text otherwise. A pass
// needs a regular file of this user that others cannot write, with a complete image for the host's
// format.
TEST(UpdateFileChecks, OnlyThisUsersExecutableOfThisPlatformPasses) {
  auto facts_of = [](std::vector<std::uint8_t> head) {
    OpenedFileFacts facts;
    facts.regular = true;
    facts.owned_by_this_user = true;
    facts.size = head.size();
    facts.head = std::move(head);
    return facts;
  };
  const std::string script = "#!/bin/sh\nexec /bin/true\n";
  struct Case {
    const char* name;
    OpenedFileFacts facts;
    HostKind kind;
    bool passes;
  };
  std::vector<Case> cases = {
      {"ELF x86-64", facts_of(elf_image()), HostKind::Posix, true},
      {"PE32+ x86-64", facts_of(pe_image()), HostKind::Windows, true},
      {"ELF on Windows", facts_of(elf_image()), HostKind::Windows, false},
      {"PE on Linux", facts_of(pe_image()), HostKind::Posix, false},
      {"ELF for another machine", facts_of(elf_image(1024, 1024, 183)), HostKind::Posix, false},
      {"32-bit PE", facts_of(pe_image(0x400, 0x10B)), HostKind::Windows, false},
      {"MZ and nothing else", facts_of({'M', 'Z', 0, 0}), HostKind::Windows, false},
      {"a script", facts_of({script.begin(), script.end()}), HostKind::Posix, false},
      {"ELF cut to 100 bytes", facts_of(elf_image(100)), HostKind::Posix, false},
      {"ELF cut short before its section table", facts_of(elf_image(900)), HostKind::Posix, false},
      {"PE cut short inside its section", facts_of(pe_image(0x300)), HostKind::Windows, false},
      {"empty", facts_of({}), HostKind::Posix, false},
  };
  auto not_regular = facts_of(elf_image());
  not_regular.regular = false;
  cases.push_back({"not a regular file", not_regular, HostKind::Posix, false});
  auto other_owner = facts_of(elf_image());
  other_owner.owned_by_this_user = false;
  cases.push_back({"another user's", other_owner, HostKind::Posix, false});
  auto writable = facts_of(elf_image());
  writable.writable_by_others = true;
  cases.push_back({"writable by others", writable, HostKind::Posix, false});
  for (const auto& c : cases) {
    const auto fault = update_file_fault(c.facts, c.kind);
    // A failing case prints the reason text, or "passes" when an expected fault was missing.
    EXPECT_EQ(!fault.has_value(), c.passes) << c.name << ": " << fault.value_or("passes");
  }
}

class ApplyBinaryUpdate : public ::testing::Test {
 protected:
  // The running executable has mode 0755, and every opened file defaults to a valid ELF, so
  // pending files pass unless a test says otherwise.
  ApplyBinaryUpdate() {
    host.exe = "/opt/q/shell";
    host.files[*host.exe] = 0755;
    host.default_head = elf_image();
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& [name, mode] : host.files) out.insert(name);
    return out;
  }
  FakeHostPaths host;
  FakeProcessPort processes;
};

// The pending copy under the executable's own name wins. The running file moves to ".old" and the
// pending file takes its name and its 0755 bits despite being 0600. The fixed-name pending copy is
// left alone.
TEST_F(ApplyBinaryUpdate, OwnPendingFileWinsTheOldOneStepsAsideAndTheOtherStays) {
  host.files["/opt/q/shell.pending"] = 0600;
  host.files["/opt/q/qirano-ai-os.pending"] = 0644;
  ASSERT_TRUE(apply_binary_update(host, processes));
  EXPECT_EQ(names(), (std::set<std::string>{"/opt/q/shell", "/opt/q/shell.old", "/opt/q/qirano-ai-os.pending"}));
  EXPECT_EQ(host.files["/opt/q/shell"], 0755u) << "the new executable takes the old one's permission bits";
  EXPECT_EQ(processes.started_after_exit, std::vector<std::string>{"/opt/q/shell"});
  EXPECT_EQ(processes.previous_of_start, "/opt/q/shell.old") << "what starts if the new version cannot";
}

// The own-name candidate is a directory, so the fixed-name file is used instead. The running
// file's 04775 comes out as 0755 on the new executable.
TEST_F(ApplyBinaryUpdate, FixedNamePendingReplacesTheRunningExecutableUnderItsOwnName) {
  host.dirs.insert("/opt/q/shell.pending");  // a directory never qualifies
  host.files["/opt/q/qirano-ai-os.pending"] = 0600;
  host.files[*host.exe] = 04775;
  ASSERT_TRUE(apply_binary_update(host, processes));
  EXPECT_EQ(names(), (std::set<std::string>{"/opt/q/shell", "/opt/q/shell.old"}));
  EXPECT_EQ(host.files["/opt/q/shell"], 0755u) << "no set-id bits, no write access for others";
  EXPECT_EQ(processes.started_after_exit, std::vector<std::string>{"/opt/q/shell"});
}

TEST_F(ApplyBinaryUpdate, ARefusedOrFailedUpdateMovesNothingAndStartsNothing) {
  auto truncated = elf_image(100);
  OpenedFileFacts cut_short{true, false, true, false, truncated.size(), truncated};
  const struct {
    const char* name;
    void (*arrange)(FakeHostPaths&, FakeProcessPort&, const OpenedFileFacts&);
  } cases[] = {
      {"no pending file",
       [](FakeHostPaths& h, FakeProcessPort&, const OpenedFileFacts&) {
         h.files.erase("/opt/q/shell.pending");
         h.files.erase("/opt/q/qirano-ai-os.pending");
       }},
      {"no executable path", [](FakeHostPaths& h, FakeProcessPort&, const OpenedFileFacts&) { h.exe.reset(); }},
      {"a link: refused, the second candidate is not taken instead",
       [](FakeHostPaths& h, FakeProcessPort&, const OpenedFileFacts&) { h.links.insert("/opt/q/shell.pending"); }},
      {"cut short", [](FakeHostPaths& h, FakeProcessPort&, const OpenedFileFacts& f) { h.facts["/opt/q/shell.pending"] = f; }},
      {"moves fail", [](FakeHostPaths& h, FakeProcessPort&, const OpenedFileFacts&) { h.rename_fails = true; }},
      {"swapped after the check", [](FakeHostPaths& h, FakeProcessPort&, const OpenedFileFacts&) { h.swapped_after_check = true; }},
      {"the new version cannot be set to start",
       [](FakeHostPaths&, FakeProcessPort& p, const OpenedFileFacts&) { p.start_fails = true; }},
  };
  for (const auto& c : cases) {
    FakeHostPaths h;
    h.exe = "/opt/q/shell";
    h.files = {{"/opt/q/shell", 0755}, {"/opt/q/shell.pending", 0644}, {"/opt/q/qirano-ai-os.pending", 0644}};
    h.default_head = elf_image();
    FakeProcessPort p;
    c.arrange(h, p, cut_short);
    const auto before = h.files;
    // Whichever step breaks, including only the final start, the names end as they began, the
    // executable keeps 0755 and nothing is set to start.
    EXPECT_FALSE(apply_binary_update(h, p)) << c.name;
    std::set<std::string> names_before, names_after;
    for (const auto& [name, mode] : before) names_before.insert(name);
    for (const auto& [name, mode] : h.files) names_after.insert(name);
    EXPECT_EQ(names_after, names_before) << c.name;
    EXPECT_EQ(h.files["/opt/q/shell"], 0755u) << c.name;
    EXPECT_TRUE(p.started_after_exit.empty()) << c.name;
  }
}

TEST_F(ApplyBinaryUpdate, OnWindowsTheRunningExecutableIsRenamedAsideAndTheNewOneStartedByItsFullPath) {
  // The path carries %, &, ^ and ! so that passing it to a command interpreter would change its
  // meaning; the update must start it by path alone.
  host.exe = R"(C:\A %PATH% & ^!\Shell.exe)";
  host.files = {{*host.exe, 0}, {*host.exe + ".pending", 0}};
  host.default_head = pe_image();
  ASSERT_TRUE(apply_binary_update(host, processes, HostKind::Windows));
  EXPECT_EQ(names(), (std::set<std::string>{*host.exe, *host.exe + ".old"}));
  EXPECT_EQ(processes.started_after_exit, std::vector<std::string>{*host.exe});
  EXPECT_TRUE(processes.started_scripts.empty()) << "no command interpreter takes part";

  // An ELF file is no update for Windows.
  host.files = {{*host.exe, 0}, {*host.exe + ".pending", 0}};
  host.default_head = elf_image();
  processes.started_after_exit.clear();
  EXPECT_FALSE(apply_binary_update(host, processes, HostKind::Windows));
  EXPECT_EQ(names(), (std::set<std::string>{*host.exe, *host.exe + ".pending"}));
  EXPECT_TRUE(processes.started_after_exit.empty());
}

}  // namespace
}  // namespace qirano
