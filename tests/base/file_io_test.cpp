// The one safe replace when the disk or another process gets in its way: a
// sync that fails, a write cut short or interrupted, a name planted where the
// temporary file is to be made. Whatever happens, the name holds one whole
// file, the failure is reported with its step and errno, and nothing of ours
// is left beside it.
#include "base/file_io.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace kestravo {
namespace {

using test::FileExists;
using test::ReadFile;
using test::Stamp;
using test::WriteFile;

constexpr char kName[] = "KESTRAVO.DAT";
constexpr char kTemp[] = "KESTRAVO.TMP";
const std::string kOld = "the old content, which must never be lost\n";

// Large enough to take many writes, and different at every offset, so that
// a piece written twice or left out shows.
std::string NewContent() {
  std::string bytes;
  for (int i = 0; bytes.size() < 200000; ++i) bytes += std::to_string(i) + ",";
  return bytes;
}

// What a file holds against the new content: "" when it is the new content
// exactly, else where they part (the content is too long to print whole).
std::string AgainstNewContent(const std::string& name) {
  const std::string got = ReadFile(name);
  const std::string want = NewContent();
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return std::to_string(got.size()) + " bytes where " + std::to_string(want.size()) +
         " were written, parting at byte " + std::to_string(at);
}

const char* StepName(ReplaceStep step) {
  switch (step) {
    case ReplaceStep::Done:
      return "Done";
    case ReplaceStep::ResolveLink:
      return "ResolveLink";
    case ReplaceStep::CreateTemp:
      return "CreateTemp";
    case ReplaceStep::WriteTemp:
      return "WriteTemp";
    case ReplaceStep::Rename:
      return "Rename";
    case ReplaceStep::SyncDirectory:
      return "SyncDirectory";
  }
  return "?";
}

std::string Described(const ReplaceResult& result) {
  return std::string(StepName(result.step)) + " " +
         (result.error == 0 ? "-" : std::strerror(result.error));
}

std::string Expected(ReplaceStep step, int error) {
  return Described(ReplaceResult{step, error});
}

class ReplaceFileFaults : public test::InTempDir {
 protected:
  void SetUp() override {
    test::InTempDir::SetUp();
    WriteFile(kName, kOld);
  }
  ReplaceResult Replace(FileCalls& calls) {
    return ReplaceFile(kName, kTemp, NewContent(), FileModes{}, calls);
  }
};

// Fails fsync with `error` on the file, or on the directory.
class FailingSync : public FileCalls {
 public:
  FailingSync(bool directory, int error) : directory_(directory), error_(error) {}
  int Fsync(int fd) override {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<bool>(S_ISDIR(st.st_mode)) == directory_) {
      ++failed;
      errno = error_;
      return -1;
    }
    return FileCalls::Fsync(fd);
  }
  int failed = 0;

 private:
  bool directory_;
  int error_;
};

TEST_F(ReplaceFileFaults, TheFilesSyncFailingLeavesTheOldFileAsItWas) {
  const test::FileStamp before = Stamp(kName);
  FailingSync calls(false, EIO);
  EXPECT_EQ(Described(Replace(calls)), Expected(ReplaceStep::WriteTemp, EIO));
  EXPECT_EQ(calls.failed, 1);
  EXPECT_EQ(Stamp(kName), before);  // not even replaced by a copy
  EXPECT_FALSE(FileExists(kTemp));
}

// The directory is synced after the rename, so the new file is in place and
// whole; what is reported is that the rename may not outlast a crash. A file
// system that cannot sync a directory at all (EINVAL) has done its part.
TEST_F(ReplaceFileFaults, TheDirectorysSyncFailingComesAfterTheNewFileIsWholeInPlace) {
  struct Case {
    int error;
    ReplaceStep step;
  };
  for (const Case& c : {Case{EIO, ReplaceStep::SyncDirectory}, Case{EINVAL, ReplaceStep::Done}}) {
    SCOPED_TRACE(std::strerror(c.error));
    WriteFile(kName, kOld);
    FailingSync calls(true, c.error);
    EXPECT_EQ(Described(Replace(calls)),
              Expected(c.step, c.step == ReplaceStep::Done ? 0 : c.error));
    EXPECT_EQ(calls.failed, 1);
    EXPECT_EQ(AgainstNewContent(kName), "");
    EXPECT_FALSE(FileExists(kTemp));
  }
}

// Takes at most `piece` bytes a write, and answers some calls (counted from
// 1) with an error instead.
class ChoppyWrite : public FileCalls {
 public:
  ChoppyWrite(size_t piece, std::vector<int> failAt, int error)
      : piece_(piece), failAt_(std::move(failAt)), error_(error) {}
  long Write(int fd, const char* bytes, size_t count) override {
    ++calls;
    for (int at : failAt_) {
      if (at == calls) {
        errno = error_;
        return -1;
      }
    }
    return FileCalls::Write(fd, bytes, count < piece_ ? count : piece_);
  }
  int calls = 0;

 private:
  size_t piece_;
  std::vector<int> failAt_;
  int error_;
};

// A write interrupted by a signal is no failure: the replace goes on where
// the write stopped and the file is complete, once and in order. An error
// part way through leaves the old file.
TEST_F(ReplaceFileFaults, AnInterruptedWriteGoesOnAndAFailedOneLeavesTheOldFile) {
  struct Case {
    const char* what;
    std::vector<int> failAt;
    int error;
    ReplaceStep step;
  };
  const Case cases[] = {
      {"interrupted before the first byte", {1}, EINTR, ReplaceStep::Done},
      {"interrupted part way, twice", {3, 4}, EINTR, ReplaceStep::Done},
      {"failing part way", {3}, EIO, ReplaceStep::WriteTemp},
      {"a full disk part way", {5}, ENOSPC, ReplaceStep::WriteTemp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(kName, kOld);
    const test::FileStamp before = Stamp(kName);
    ChoppyWrite calls(16384, c.failAt, c.error);
    const ReplaceResult result = Replace(calls);
    EXPECT_EQ(Described(result), Expected(c.step, result.ok() ? 0 : c.error));
    EXPECT_GE(calls.calls, c.failAt.back()) << "the fault came while writing";
    if (result.ok()) {
      EXPECT_EQ(AgainstNewContent(kName), "");
    } else {
      EXPECT_EQ(Stamp(kName), before);
    }
    EXPECT_FALSE(FileExists(kTemp));
  }
}

void ExpectUntouched(const std::string& name) {
  const std::string bytes = ReadFile(name);
  EXPECT_TRUE(bytes == "not ours")
      << name << " holds " << bytes.size() << " bytes, \"" << bytes.substr(0, 40) << "\"...";
}

// Plants a link at the temporary name just after the replace has cleared it,
// as someone racing the save would.
class PlantingUnlink : public FileCalls {
 public:
  explicit PlantingUnlink(std::string target) : target_(std::move(target)) {}
  int Unlink(const std::string& path) override {
    const int result = FileCalls::Unlink(path);
    const int saved = errno;
    if (!planted && path.size() >= std::strlen(kTemp) &&
        path.compare(path.size() - std::strlen(kTemp), std::string::npos, kTemp) == 0) {
      planted = ::symlink(target_.c_str(), path.c_str()) == 0;
    }
    errno = saved;
    return result;
  }
  bool planted = false;

 private:
  std::string target_;
};

// The link is never written through, to a file that is there or to one it
// would make; the replace fails and the next one clears the link away.
TEST_F(ReplaceFileFaults, ALinkPlantedBetweenTheRemovalAndTheCreationIsNotFollowed) {
  for (const bool targetExists : {true, false}) {
    SCOPED_TRACE(targetExists ? "to someone's file" : "to a file it would make");
    ::unlink(kTemp);
    const std::string target = targetExists ? "someone-elses" : "made-through-the-link";
    if (targetExists) WriteFile(target, "not ours");
    WriteFile(kName, kOld);
    const test::FileStamp before = Stamp(kName);
    PlantingUnlink calls(target);
    EXPECT_EQ(Described(Replace(calls)), Expected(ReplaceStep::CreateTemp, EEXIST));
    ASSERT_TRUE(calls.planted);
    EXPECT_EQ(Stamp(kName), before);
    if (targetExists) {
      ExpectUntouched(target);
    } else {
      EXPECT_FALSE(FileExists(target));
    }

    EXPECT_TRUE(ReplaceFile(kName, kTemp, NewContent(), FileModes{}).ok());
    EXPECT_EQ(AgainstNewContent(kName), "");
    EXPECT_FALSE(FileExists(kTemp));
    if (targetExists) {
      ExpectUntouched(target);
    }
  }
}

// ---- The owner and group a replaced file keeps ----

// An ordinary user's place: the user, their own group, and another group
// they belong to.
struct User {
  uid_t uid;
  gid_t ownGroup;
  gid_t otherGroup;
};
constexpr uid_t kSomeoneElse = 4999;

// Runs `save` as `user`: in a child that takes the user's place when the
// test runs as root, else here. The child's status: 0 when the save went
// through.
int SaveAs(const User& user, bool asRoot, const std::function<bool()>& save) {
  if (!asRoot) return save() ? 0 : 1;
  const pid_t child = ::fork();
  if (child == 0) {
    const gid_t groups[] = {user.ownGroup, user.otherGroup};
    if (::setgroups(2, groups) != 0 || ::setgid(user.ownGroup) != 0 || ::setuid(user.uid) != 0)
      _exit(2);
    _exit(save() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ReplaceFileOwner : public test::InTempDir {};

// The old file's group is kept when it is one of the user's; the owner can
// only be the user. As root the test takes an ordinary user's place in a
// child, so the rule is tried whoever runs the suite; as a user it needs a
// group of theirs besides their own.
TEST_F(ReplaceFileOwner, AnOrdinaryUserKeepsTheGroupWhenItIsOneOfTheirs) {
  const bool asRoot = ::geteuid() == 0;
  User user{4321, 4321, 4322};
  if (!asRoot) {
    user = User{::geteuid(), ::getegid(), ::getegid()};
    std::vector<gid_t> groups(static_cast<size_t>(::getgroups(0, nullptr)));
    groups.resize(static_cast<size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    for (gid_t g : groups)
      if (g != user.ownGroup) user.otherGroup = g;
    if (user.otherGroup == user.ownGroup)
      GTEST_SKIP() << "this user belongs to no group but their own, so there is no other to keep";
  } else {
    ASSERT_EQ(::chown(".", user.uid, user.ownGroup), 0);
  }

  struct Case {
    const char* what;
    bool usersOwn;    // the old file is the user's, not someone else's
    bool theirGroup;  // its group is the user's other group, not one of someone else's
    gid_t keptGroup;  // the new file's group
  };
  const Case cases[] = {
      {"the user's file in another of their groups", true, true, user.otherGroup},
      {"someone else's file in one of the user's groups", false, true, user.otherGroup},
      {"someone else's file and group", false, false, user.ownGroup},
  };
  for (const Case& c : cases) {
    // Only root can make a file someone else's.
    if (!c.usersOwn && !asRoot) continue;
    SCOPED_TRACE(c.what);
    WriteFile(kName, kOld);
    ASSERT_EQ(::chmod(kName, 0664), 0);
    ASSERT_EQ(::chown(kName, c.usersOwn ? user.uid : kSomeoneElse,
                      c.theirGroup ? user.otherGroup : kSomeoneElse),
              0);
    EXPECT_EQ(SaveAs(user, asRoot,
                     [] { return ReplaceFile(kName, kTemp, NewContent(), FileModes{}).ok(); }),
              0);
    struct stat st {};
    ASSERT_EQ(::stat(kName, &st), 0);
    EXPECT_EQ(st.st_uid, user.uid);
    EXPECT_EQ(st.st_gid, c.keptGroup);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(AgainstNewContent(kName), "");
  }
}

}  // namespace
}  // namespace kestravo
