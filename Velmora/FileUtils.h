// File utilities: queries, paths, links, reading and writing; directory listings; secure
// deletion; copying and moving; marker search in files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

class typeTime;
class typeByteStream;
class typeProperty;
struct stat;

// Whether a reader follows a link standing at the last component of the path it is given. The
// readers of files that other users control take NoFollow unless the call names FollowLast:
// root reading a product's file through a link a user planted there would hand out the content
// of any file only root may read. FollowLast is for files that are links by design (a bundle's
// Info.plist), system files in folders only root may change, the calling user's own files and
// paths a caller or script names itself.
enum class LinkPolicy { NoFollow, FollowLast };

// What a replacement does when a link or anything else but a regular file stands at the name
// it replaces. The library replaces a product's own file, so a link there is refused: the
// caller asked for that file, not for the link. A program making a file of its own at a name it
// was given (an archive a build tool writes) takes the name whatever stands there: the entry is
// replaced by the rename, never written through.
enum class EntryAtName { RefuseLink, Replace };

// A file replaced whole by content written over time: Begin makes a new file beside the target
// (write to Descriptor()); Commit gives it the owner and mode of the file it replaces, flushes
// it to the device and renames it over the target. Until committed, the target is untouched;
// an abandoned replacement removes its new file. Results are 0 or an errno value.
class CFileReplacement {
 public:
  CFileReplacement() = default;
  ~CFileReplacement();
  CFileReplacement(const CFileReplacement&) = delete;
  CFileReplacement& operator=(const CFileReplacement&) = delete;

  // For the file at `path`, as CFileUtils::ReplaceFile: an existing file's owner and mode are
  // kept, a new file gets mode 0644; a link at the path is refused (ELOOP), so is anything but
  // a regular file (EINVAL).
  int Begin(const std::string& path);
  // For `name` in the open folder `folder` (which stays the caller's), given the owner and mode
  // of `keep`; a link at the name is refused (ELOOP) unless `atName` is EntryAtName::Replace.
  int Begin(int folder, const std::string& name, const struct stat& keep,
            EntryAtName atName = EntryAtName::RefuseLink);
  int Descriptor() const { return m_descriptor; }
  // The new file's name in the folder until it is committed or abandoned (empty then), for a
  // program that removes it should a signal end it first.
  const std::string& TempName() const { return m_tempName; }
  // Writes all of `data` to the new file.
  int Write(const void* data, size_t size);
  // Puts the new file in place; a link planted at the name meanwhile is refused (ELOOP), unless
  // Begin was told to replace it. The descriptor is closed and the new file gone whatever the
  // result.
  int Commit();
  void Abort();

 private:
  int m_folder = -1;
  bool m_ownsFolder = false;
  int m_descriptor = -1;
  std::string m_name;
  std::string m_tempName;
  EntryAtName m_atName = EntryAtName::RefuseLink;
  uid_t m_uid = 0;
  gid_t m_gid = 0;
  mode_t m_mode = 0;
};

// A temporary file of the program's own, written and read only through the descriptor that made
// it, never opened again by name: a user who can rename an entry of its folder could otherwise
// put a link at the name between two steps, and root would write through it (truncating a file
// of root's, or making one where the link points) or hand its output to the user. The file is
// made in a folder where no one but root (or the caller) can replace an entry
// (CFileUtils::OpenTempFolder), created exclusively and never through a link, mode 0600; a
// child's output is handed the descriptor (dup2 between fork and exec). The file is removed,
// by its name in the folder held open, at Remove or destruction.
class CTempFile {
 public:
  CTempFile() = default;
  ~CTempFile() { Remove(); }
  CTempFile(const CTempFile&) = delete;
  CTempFile& operator=(const CTempFile&) = delete;

  // Which folder the file is made in: the system's temporary folder, or the one TMPDIR names
  // where that is safe (CFileUtils::OpenTempFolder).
  enum class Where { System, Environment };
  // Makes the new empty file "<prefix>XXXXXX" (six letters or digits). 0 or an errno value.
  int Make(const std::string& prefix, Where where = Where::System);
  // Read-write, close-on-exec; -1 before Make.
  int Descriptor() const { return m_descriptor; }
  // The file's path, for a message or a child that is told where its output goes.
  const std::string& Path() const { return m_path; }
  // Writes all of `data` at the file's current offset. 0 or an errno value.
  int Write(const void* data, size_t size);
  // The file's content from its start, through the descriptor (pread; the offset is kept):
  // EFBIG when it holds more than `maxSize` bytes. 0 or an errno value.
  int ReadAll(std::string& bytes, unsigned long long maxSize) const;
  // Removes the name while it still names this file (its folder held open since the making,
  // so no link on the way decides which entry goes), then closes it. 0 or an errno value.
  int Remove();

 private:
  int m_folder = -1;
  int m_descriptor = -1;
  std::string m_name;
  std::string m_path;
};

class CFileUtils {
 public:
  // ---- safe opening, reading and replacing of files that others control ----
  // These take narrow (UTF-8) paths, record nothing and return an errno value (0 on success)
  // unless said otherwise. The library runs as root on other users' files: nothing here blocks
  // on a pipe or device, follows a link it was not asked to follow, or writes through a name
  // that was swapped between two steps.

  // Largest file the whole-file readers take (their content is kept in memory).
  static const unsigned long long kMaxReadSize = 256ull << 20;
  // Caps by kind of document, far below kMaxReadSize: a parsed document takes many times its
  // size in time and memory, and a user can put one where root parses it at every start (the
  // Info.plist of a bundle of the user's own, a preference file in the user's home). Each
  // leaves room over the largest such file a product writes.
  // A property list read from a file: a bundle's Info.plist or a product's preferences hold a
  // few KiB.
  static constexpr unsigned long long kMaxPropertyListSize = 4ull << 20;
  // An XML document a script parses from a file (product settings, a few KiB).
  static constexpr unsigned long long kMaxScriptXmlSize = 4ull << 20;
  // A product's XML document (definitions lists, a library index): the tree takes about ten
  // times the text.
  static constexpr unsigned long long kMaxProductXmlSize = 8ull << 20;
  // A product's JSON document (a browser's state file of some hundred KiB): the value tree
  // takes about 75 bytes per byte read.
  static constexpr unsigned long long kMaxJsonSize = 4ull << 20;
  // A product's text or INI file read whole, and the part of a file the marker searches look
  // at: text is kept as wide characters, four bytes per byte read.
  static constexpr unsigned long long kMaxTextFileSize = 16ull << 20;

  // Opens `path` with `accessFlags` (O_RDONLY, O_WRONLY or O_RDWR) when it is a regular file.
  // Opened non-blocking (a pipe or device never holds the call), close-on-exec, never created;
  // a link in the last component is followed only with LinkPolicy::FollowLast. The descriptor,
  // or -1 with errno set: ELOOP for a link not followed, EINVAL for anything not a regular
  // file. With `info` the file's status is given back.
  static int OpenRegularFile(const std::string& path, int accessFlags, LinkPolicy links,
                             struct stat* info = nullptr);
  // OpenRegularFile, never onto another file system than the one the path begins on (a file
  // system mounted on a folder on the way, or at the name itself): there it fails with EXDEV,
  // and the file system mounted there is asked nothing. A user may mount one of theirs on a
  // folder they own, and its server may never answer: a process that asks it anything then
  // cannot even end. Where the system cannot tell (no openat2), as OpenRegularFile.
  static int OpenRegularFileOnItsFileSystem(const std::string& path, int accessFlags, LinkPolicy links,
                                            struct stat* info = nullptr);
  // openat(folder, name, flags), never onto another file system than the one `folder` is on:
  // where one is mounted on the way or at the name, -1 with errno EXDEV, that file system asked
  // nothing (a stat of the name would already wait on its server). Where the system cannot tell
  // (no openat2), as openat.
  static int OpenAtOnItsFileSystem(int folder, const std::string& name, int flags);
  // The status of `name` in the open folder `folder` (not following a link at the name), told
  // without asking a file system mounted there: 0, or the errno, EXDEV where one is mounted on the
  // way or at the name. One step, so that no mount made between a check and a stat is asked.
  static int StatAtOnItsFileSystem(int folder, const std::string& name, struct stat& status);
  // Whether the name `name` of the open folder is a link, told without asking a file system
  // mounted there (where OpenAtOnItsFileSystem gave EXDEV, a link's target may lie on another).
  static bool LinkAt(int folder, const std::string& name);
  // Why a name was not opened where OpenAtOnItsFileSystem met a file system mounted there.
  static const char* const kMountedThere;
  // The whole content of a regular file (opened as above) into `bytes`; EFBIG when it holds
  // more than `maxSize` bytes.
  static int ReadRegularFile(const std::string& path, LinkPolicy links, std::string& bytes,
                             unsigned long long maxSize);
  // The whole content of the open regular file `descriptor` of this status (as fstat gave it),
  // read from where it stands, then closes it; EFBIG when it holds more than `maxSize` bytes.
  static int ReadOpenFile(int descriptor, const struct stat& status, std::string& bytes,
                          unsigned long long maxSize);
  // The first `count` bytes at most of a regular file (opened as above) into `bytes`, for a
  // reader that needs only the start of a file whatever its size; `complete` tells whether
  // they are the whole file.
  static int ReadRegularFileStart(const std::string& path, LinkPolicy links, std::string& bytes,
                                  unsigned long long count, bool& complete);
  // The same for `name` in the open folder `folder`, never through a link; with `info` the
  // file's status is given back.
  static int ReadRegularFileAt(int folder, const std::string& name, std::string& bytes,
                               struct stat* info = nullptr,
                               unsigned long long maxSize = kMaxReadSize);
  // Why one of the readers above failed with `error` on `name` of the open folder `folder`
  // (AT_FDCWD and a path for a path), read with `links` and `maxSize`, in words to follow the
  // file's path in a message: "is a link", "is a FIFO, not a regular file", "is larger than
  // 4194304 bytes", "cannot be read: " and the system's reason. What stands at the name is
  // looked at again (through a link there only with LinkPolicy::FollowLast).
  static std::string ReadFailure(int error, int folder, const std::string& name, LinkPolicy links,
                                 unsigned long long maxSize);
  // What follows a file's path in a message when the file was read but holds no property list.
  static const char* const kNotAPropertyList;
  // Why the property list at `path` cannot be taken, read as CF_CreatePropertyListFromFileName
  // reads it (a regular file within kMaxPropertyListSize, a link at its name followed only with
  // LinkPolicy::FollowLast), in ReadFailure's words or kNotAPropertyList; empty when it can be,
  // and when nothing stands at the path.
  static std::string PropertyListFailure(const std::string& path, LinkPolicy links);
  // Opens the folder at the absolute `path` one component at a time from "/", each opened
  // relative to the one before and never through a link, so that no link anywhere on the way
  // (one planted between two steps included) leads elsewhere. A ".." component is refused
  // (EINVAL). The descriptor (close-on-exec), or -1 with errno set (ELOOP or ENOTDIR for a
  // link on the way).
  static int OpenFolderWithoutLinks(const std::string& path);
  // Creates a new empty file, owner-only, named after `name` in the open folder `folder`:
  // created exclusively and never through a link. The descriptor (read-write, close-on-exec)
  // and the name made, or -1 with errno set.
  static int CreateFileBeside(int folder, const std::string& name, std::string& madeName);
  // Creates a new empty file, owner-only, in the open folder `folder`, named `head` and then
  // `letters` random small letters or digits: created exclusively and never through a link,
  // another name tried while one stands there. The descriptor (read-write, close-on-exec) and
  // the name made, or -1 with errno set.
  static int CreateUniqueFile(int folder, const std::string& head, size_t letters, std::string& madeName);
  // Splits a path into its folder ("." for none, "/" for the root) and its last name; false
  // when the name is empty, "." or "..".
  static bool SplitPath(const std::string& path, std::string& folder, std::string& name);
  // Replaces the file `name` of the open folder `folder` with the content of the open file
  // `source` (read from offset 0): a new file beside it gets the content, the owner and mode
  // of `keep`, is flushed to the device and renamed over the name. A link standing at the name
  // is refused (ELOOP) and nothing changes.
  static int ReplaceFileFrom(int folder, const std::string& name, int source,
                             const struct stat& keep);
  // Writes the content of the open file `source` (read from offset 0) to `target`, up to its end
  // or `limit` bytes, whichever comes first. 0 or the errno value of the read or write that
  // failed.
  static int CopyFromStart(int source, int target,
                           unsigned long long limit = std::numeric_limits<unsigned long long>::max());
  // Replaces (or creates) the file at `path` with `data` the same way: an existing file's owner
  // and mode are kept, a new file gets mode 0644; a link at the path is refused (ELOOP), so is
  // anything but a regular file (EINVAL).
  static int ReplaceFile(const std::string& path, const void* data, size_t size);
  // How a log of the library or of a program is opened by OpenOwnerOnlyLog.
  struct OwnerOnlyLogRules {
    bool makeFolders = false;  // missing folders on the way are made (0755, less the umask)
    bool append = false;       // an existing log is kept and written at its end, else emptied
    bool privateMode = false;  // an existing log that group or others may use is refused too
    // An existing log taken is replaced by a new owner-only file holding its content, renamed
    // over its name, at every open: a reader that opened the old one, while it was readable or
    // through a folder it may write, keeps the old file and sees nothing written from then on.
    bool writeAfresh = false;
    // With `writeAfresh` and `append`, what of the earlier log the new file keeps: the lines that
    // begin within its last `keptBytes` bytes (as it stood when looked at). Whoever owns the file
    // at the name, a sparse or huge one costs the copy no more than this.
    unsigned long long keptBytes = std::numeric_limits<unsigned long long>::max();
    // Called with the log's folder, open, once it is walked (and made) and before the log is
    // looked at in it, for a caller that must hold the folder first (a lock in it); false leaves
    // the log unopened and the folders made removed, `refusal` "was not opened: its folder is not
    // held".
    std::function<bool(int folder)> inFolder;
  };
  // What OpenOwnerOnlyLog did: the stream, or null with the failure.
  struct OwnerOnlyLog {
    FILE* file = nullptr;
    int error = 0;               // errno of the failure (ELOOP for a link refused)
    bool beforeFolder = false;   // the failure came on the way to the log's folder
    std::string refusal;         // why it was refused ("is a link", "belongs to uid 501", ...);
                                 // empty when it could not be opened for an ordinary reason
    // Why no log was opened at `path`, to follow the path in a message a person mends from: the
    // refusal, or "cannot be opened: " and the system's reason, naming the folder when the
    // failure came on the way to it; "names no file" for a path that ends in "/".
    std::string Why(const std::string& path) const;
  };
  // Opens the log at `path` (absolute, or relative to the current folder) for a program that
  // writes it as root where other users can plant names. The folders are walked as
  // OpenFolderOfTrustedLinks does, and the log is opened relative to the last one, so nothing
  // swapped after the walk can lead it elsewhere. A new log is created owner-only (0600),
  // exclusively and never through a link; an existing one is used only when it is the caller's
  // own regular file with one name (and, with `privateMode`, of no other user's access), looked
  // at before the open and again on the descriptor opened (without waiting on a pipe), which
  // must be the same file; with `writeAfresh` it is copied (the bytes it held when looked at, up
  // to `keptBytes`) into a new file made beside it (exclusively, never through a link, 0600),
  // which is renamed over the name and written from then on; a copy that fails refuses the log.
  // The thread holds SIGINT, SIGTERM, SIGHUP and SIGQUIT from the making of the copy until it is
  // renamed or removed, so that a signal that ends the program leaves no partial copy beside the
  // log. Close-on-exec. A path that ends in "/" names no file and is refused
  // before anything is walked; a refused or failed open leaves no folder it made (the folders
  // made on the way are removed again while they are the empty ones made).
  static OwnerOnlyLog OpenOwnerOnlyLog(const std::string& path, const OwnerOnlyLogRules& rules);
  // Why an existing file, as lstat or fstat gives it, may not be taken as the caller's own
  // (OpenOwnerOnlyLog's rule): "is a link", "is not a regular file", "belongs to uid N", "has N
  // names (hard links)" and, with `privateMode`, "may be read or written by group or others";
  // empty when it may.
  static std::string OwnerOnlyRefusal(const struct stat& status, bool privateMode);
  // Opens `name` in the open folder `folder` with `flags` (O_NOFOLLOW, O_NOCTTY, O_CLOEXEC and,
  // for a file found there, O_NONBLOCK added, for the caller to clear once it trusts the file):
  // made exclusively (0600) when there is none (`created` set), else taken only when
  // OwnerOnlyRefusal finds nothing against it, judged before the open and again on the
  // descriptor, which must be the same file; a link or a pipe swapped in between never leads the
  // open elsewhere or holds it. The descriptor (with `opened`, when given, its status for a file
  // found), or -1 with errno set and `refusal` naming the file's fault when it was one (errno
  // ELOOP for a link, else EINVAL).
  static int OpenOwnerOnlyAt(int folder, const char* name, int flags, bool privateMode, bool& created,
                             std::string& refusal, struct stat* opened = nullptr);
  // Puts a new empty owner-only file (0600) at `name` of the open folder `folder`: made beside
  // it exclusively, never through a link, and renamed over whatever stands at the name, with
  // SIGINT, SIGTERM, SIGHUP and SIGQUIT held meanwhile. Its descriptor (read-write,
  // close-on-exec), or -1 with errno set and nothing changed.
  static int ReplaceWithOwnerOnlyFile(int folder, const std::string& name);
  // Writes all `count` bytes to an open log, adding each byte written to `written` (a short
  // write too). 0 or the errno value of the write that failed (EIO for one that wrote nothing).
  static int WriteToLog(int descriptor, const char* data, size_t count, unsigned long long& written);
  // "the log <path> could not be written after <written> bytes: <the system's reason>", the
  // words every program says a failed write, flush or close of its log in.
  static std::string LogWriteFailure(const std::string& path, unsigned long long written, int error);
  // Opens the folder `path` (absolute, or relative to the current folder; empty: the current
  // folder) one component at a time, each relative to the one before. A link on the way is
  // taken only when it belongs to root or to the caller, and its target is walked by the same
  // rule (at most 32 links), so that no other user's link anywhere on the way, also one inside
  // the target of root's own link, decides where the walk ends. With `makeFolders` a missing
  // folder is made (0755, less the umask). The descriptor (close-on-exec), or -1 with errno set:
  // ELOOP with `refusal` set for another user's link.
  static int OpenFolderOfTrustedLinks(const std::string& path, bool makeFolders,
                                      std::string* refusal = nullptr);
  // The path of the file `path` names, found as the Mac's volumes find it, which ignore the case
  // of a name: `path` itself when something stands at it, else the one entry of its folder whose
  // name equals the last component regardless of ASCII case. 0 with `found` set; ENOENT when
  // there is none (`found` is `path` then); EEXIST when several entries match, each named in
  // `ambiguity` ("\"/d/TABLES.DAT\" and \"/d/Tables.dat\""), in the order of their names, never
  // the listing's. Nothing is opened but the folder's listing: the caller opens what is found
  // by its own rules.
  static int FindNameAnyCase(const std::string& path, std::string& found,
                             std::string& ambiguity);

  // Whether root trusts what the absolute path `path` names: every component from "/" down to
  // the last is examined with lstat and must belong to root or to an administrator (whoever the
  // kernel gives the gid of the platform's administrators' group by every password entry of its
  // uid, velplatform::GroupDatabase; with no such group, root alone), and be writable by no one
  // else, as the kernel decides who writes: group write (by the mode, or with an access ACL by
  // its group entry) only where the group is the administrators', or root's (gid 0) while every
  // member of gid 0 is root or an administrator; no ACL entry lets another user, or a group that
  // does not pass the same test, write; others' write, and root's group's whoever its members
  // are, only on a folder above that has the sticky bit (as /tmp: no one else can rename or
  // remove an entry in it they do not own), never on the last component. Nothing
  // on a file system mounted nosuid or on a volume under /Volumes is trusted: a volume a user
  // attached says whatever owner the user wrote. The last must be a regular file or a folder,
  // never a link; a path ending in "/" is taken as the kernel resolves it (its last name a
  // folder, root's link at it followed as one above). A folder above may be root's own link (as
  // /bin -> usr/bin): its target is walked from "/" again by the same rule (at most 16 links);
  // anyone else's link is refused. Relative paths are refused. When false and `why` is given, it
  // names the component refused and the reason. The caller that goes on to open the file opens
  // it without following a link and checks it again with TrustRefusal on the descriptor.
  // Records nothing.
  static bool IsTrustedByRoot(const std::string& path, std::string* why = nullptr);
  // Why root does not trust the open entry `descriptor` of this status (as fstat gives it)
  // whatever lies above it: "belongs to uid N, ..." or "is writable by ..."; empty when the
  // owner, the write bits and the access ACL read on the descriptor pass the rule of
  // IsTrustedByRoot for a last component.
  static std::string TrustRefusal(int descriptor, const struct stat& status);
  // Why someone other than root, an administrator or the caller could rename, replace or
  // remove an entry of the open folder `folder` (empty when no one can): it is no folder,
  // belongs to another owner, or is not sticky and lets another user, group or everyone write,
  // by IsTrustedByRoot's rule for writers (mode, group members and access ACL). In a sticky
  // folder no one but the folder's owner may rename or remove an entry that is not theirs,
  // whoever may add one.
  static std::string OthersMayReplaceEntries(int folder);
  // Opens the folder temporary files are made in: with `fromEnvironment` the one TMPDIR names
  // when it is an absolute path of a folder, reached by OpenFolderOfTrustedLinks's walk, where
  // no one else could replace an entry (OthersMayReplaceEntries) and that is not mounted nosuid
  // (a user's volume says any owner); else (and without `fromEnvironment`) the system's
  // temporary folder. The descriptor (close-on-exec) with its path, or -1 with errno set.
  static int OpenTempFolder(bool fromEnvironment, std::string& path);
  // Whether `uid` is an owner root trusts by IsTrustedByRoot's rule: root, or an administrator.
  static bool IsTrustedOwner(uid_t uid);
  // The whole content of the regular file at `path` as root reads a file that decides for it:
  // opened without following a link at its name and without waiting, taken only when root
  // trusts it (IsTrustedByRoot) and the descriptor opened is still such a file (TrustRefusal,
  // so that nothing swapped in after the walk is read) of one name, and read from that
  // descriptor. 0, or errno as ReadRegularFile gives it; EPERM with `refusal` naming the
  // component refused and why ("<path> is a link", "<path> belongs to uid 501, ...", "<path>
  // has 2 names (hard links)") when root does not trust it, and then nothing is read.
  // With `info` the status of the file read is given back.
  static int ReadRegularFileRootTrusts(const std::string& path, std::string& bytes, unsigned long long maxSize,
                                       std::string& refusal, struct stat* info = nullptr);
  // Whether root may take `path`, a file or folder inside the home folder `home` of some user, as
  // that user's own: the folders above `home` pass IsTrustedByRoot, the password database gives
  // `home` as the home folder of an entry whose uid owns it (as lstat gives `home`), and `home`
  // and every component from it down to `path` belong to that user, are no link and are
  // writable by no one else. For products whose files live in a user's home by
  // design: such a file says what that user installed, never what another user planted there.
  // When false and `why` is given, it names the component refused and the reason.
  static bool IsTrustedInHome(const std::string& path, const std::string& home,
                              std::string* why = nullptr);
  // Whether root trusts the application bundle at `bundle`: IsTrustedByRoot holds for the
  // bundle, its Contents and its Contents/Info.plist, whatever a version is read from.
  static bool IsTrustedBundle(const std::string& bundle, std::string* why = nullptr);
  // Whether root trusts everything the bundle holds, as it must before starting it (the system
  // runs whatever the bundle holds): IsTrustedBundle, and every file and folder inside, walked
  // by descriptor without following links (at most kMaxBundleEntries entries and the
  // library's tree depth), belongs to root or an administrator, is a regular file, a folder or a link and is
  // writable by no one else by IsTrustedByRoot's rule for writers (mode, group members and access
  // ACL, read at the entry without following it; others' write nowhere). A link inside is
  // trusted only when its target is relative, climbs ("..") only before its first name and,
  // read from the link's folder, stays inside the bundle: what it leads to is walked as itself. When false
  // and `why` is given, it names the first path refused and the reason.
  static bool IsTrustedBundleTree(const std::string& bundle, std::string* why = nullptr);
  // A bundle holding more entries than this is not trusted whole.
  static const size_t kMaxBundleEntries = 200000;

  // ---- queries, paths, links, reading and writing ----
  // Paths are wide strings, turned into UTF-8 just before each system call. Every function
  // returns 0 or a negative result code; "funnel" marks those that hand their result to the
  // error funnel, the others return it directly and record nothing.

  // 0 when stat succeeds on the path, otherwise -1. No funnel.
  static int32_t IsFilePresent(const std::wstring& path);
  // 0 as soon as one path passes stat; -1 when none does (also for an empty list). No funnel.
  static int32_t AreFilesPresent(const std::vector<std::wstring>& paths);
  // -6 at the first path that fails stat; 0 when all pass (also for an empty list). No funnel.
  static int32_t AreAllFilesPresent(const std::vector<std::wstring>& paths);
  // 0 when the path exists, otherwise -6. Funnel.
  static int32_t EnsureFilePathExists(const std::wstring& path);

  // Size of an open stream (its position is kept). -3 for a null pointer or null stream; -1
  // for a stream of 2 GiB or more. No funnel.
  static int32_t GetFileSize(FILE** stream, int32_t& size);
  // The same; -1 also when the position calls fail. Funnel.
  static int32_t GetFileSize(FILE* stream, int32_t& size);
  // Size of the regular file at `path` by opening it (size 0 first); -1 when it cannot be
  // opened, is no regular file or holds 2 GiB or more. No funnel.
  static int32_t GetFileSize(const std::wstring& path, int32_t& size);
  // Size by stat; -32 when permission is denied, otherwise -1 on failure. Funnel.
  static int32_t GetFileSize(const std::wstring& path, unsigned long long& size);
  // Size by fstat of an open descriptor; -1 on failure (size untouched). Funnel.
  static int32_t GetFileSize(int descriptor, unsigned long long& size);
  // Size by counting the bytes one read at a time; -1 when the file cannot be opened, is no
  // regular file or is a link. Funnel.
  static int32_t GetFileSizeByRead(const std::wstring& path, unsigned long long& size);
  // flags bit 0: size by stat; bit 1: count the bytes when the size is still 0. 0 when a
  // chosen way succeeded, otherwise -1 (size 0). Funnel.
  static int32_t GetFileSizeEx(const std::wstring& path, unsigned long long& size, int32_t flags);

  // Read, write and execute rights of the calling process (0 or 1 each; null pointers are
  // skipped). -32 when permission is denied, -1 when stat fails otherwise. Funnel.
  static int32_t GetPermissions(const std::wstring& path, int32_t* read, int32_t* write,
                                int32_t* execute);
  // `answer` 1 or 0; -1 with `answer` untouched when the status call fails. IsSymbolicLink
  // looks at the link itself, the other two follow links. Funnel.
  static int32_t IsRegularFile(const std::wstring& path, int32_t& answer);
  static int32_t IsFolder(const std::wstring& path, int32_t& answer);
  static int32_t IsSymbolicLink(const std::wstring& path, int32_t& answer);
  // Local modification time of a regular file, not reached through a link in its last
  // component unless the call names LinkPolicy::FollowLast: the time of a file only root may
  // read is not handed out through a link another user planted. -32 when permission is
  // denied, otherwise -1 on failure (a pipe or device among them, refused without waiting).
  // Funnel.
  static int32_t Modtime(const std::wstring& path, typeTime& time,
                         LinkPolicy links = LinkPolicy::NoFollow);

  // Text before the last "/" (empty when that is the first character). -3 for an empty path,
  // -1 without any "/". No funnel.
  static int32_t Dirname(const std::wstring& path, std::wstring& folder);
  // Text after the last "/", or the whole path without one. -3 for an empty path (name
  // untouched), -1 when the path ends with "/". Funnel.
  static int32_t Basename(const std::wstring& path, std::wstring& name);
  // Removes ".", empty pieces and ".." with the piece before it; keeps a leading "/". Always 0.
  static int32_t SimplifyPath(const std::wstring& path, std::wstring& result);

  // Home folder of the login user, or $HOME; -1 (funnel) when neither gives one.
  static int32_t GetCurrentUserHomeDirectory(std::wstring& home);
  // Current working folder. 0, or -1 when the query fails for another reason than the size of
  // the buffer. No funnel.
  static int32_t GetWorkingDirectory(std::wstring& folder);
  // Not supported here: -2, `folder` untouched. No funnel.
  static int32_t GetTempDir(std::wstring& folder);
  // Creates a new empty file, owner-only, with a unique name in the temporary folder and gives
  // its path ("/private" in front on system 10.7). -10 (funnel) when none can be made. The
  // caller removes the file.
  static int32_t GetTempFile(std::wstring& path);

  // Target of a symbolic link, or of a chain of up to 15 links when `recursive` (then a path
  // that is no link gives itself). -1 for no link without `recursive`, a broken or too long
  // chain; -32 when permission is denied. Funnel.
  static int32_t ReadSymbolicLink(const std::wstring& path, std::wstring& target, bool recursive);

  // Removes a file or an empty folder. 0 also for a missing path (no funnel); -32 when
  // permission is denied, -3 for a path with no UTF-8 form (never taken for a missing one), -34
  // on other failures. Funnel.
  static int32_t DeleteFile(const std::wstring& path);

  // The readers below take a product's file only as what it claims to be: a regular file (a
  // pipe, device or folder gives the failure code at once instead of holding the call), not
  // reached through a link in its last component, and the text readers no larger than
  // kMaxTextFileSize.

  // Whole file as text, decoded by DecodeTextFileBytes. `text` is emptied first. -1 (funnel) on
  // failure.
  static int32_t ReadFromTextFile(const std::wstring& path, std::wstring& text);
  // A text file's bytes as the text readers decode them: UTF-16 after an FF FE or FE FF mark
  // (each unit one character), otherwise UTF-8 (CStringUtils::StringToWString, its fallback for
  // an ill-formed sequence included; an EF BB BF mark is kept as a character); each block of
  // 1023 units or bytes ends at its first zero. For a reader that takes only the start of a
  // file and decodes it as the whole file would be.
  static std::wstring DecodeTextFileBytes(const std::string& bytes);
  // The same within another cap: kMaxJsonSize for a JSON document, kMaxReadSize for the output
  // a started program wrote to the library's own file.
  static int32_t ReadFromTextFileWithin(const std::wstring& path, std::wstring& text,
                                        unsigned long long maxSize);
  // UTF-8 file, line by line, the line feeds dropped; characters above U+FFFF come out as two
  // surrogate characters. -6 when it cannot be opened, -1 for no regular file or one beyond
  // the cap, and at an invalid line (the lines before it are kept). Funnel.
  static int32_t ReadFromUTF8File(const std::wstring& path, std::wstring& text);
  // ReadFromTextFile, then the file is removed when `removeAfter`; a failed removal turns
  // success into -1. Funnel.
  static int32_t ReadTextFromFile(const std::wstring& path, std::wstring& text, bool removeAfter);
  // Value of `key` in `[section]` of an INI file. Funnel.
  static int32_t GetIniString(const std::wstring& path, const std::wstring& section,
                              const std::wstring& key, std::wstring& value);
  // Writes the text as UTF-8, creating or replacing the file (ReplaceFile: owner and mode kept,
  // a link at the path refused). -1 on failure. Funnel.
  static int32_t WriteToTextFile(const std::wstring& path, const std::wstring& text);

  // Whole file as bytes. -1 when it cannot be opened or read whole, or holds 2 GiB or more.
  // Funnel.
  static int32_t ReadFromBinaryFile(const std::wstring& path, typeByteStream& bytes);
  // `length` bytes from `offset`: `bytes` becomes a zero-filled stream of `length` bytes filled
  // with what could be read; -3 when the seek fails, -1 when fewer bytes were read. Funnel.
  static int32_t ReadFromBinaryFile(const std::wstring& path, typeByteStream& bytes,
                                    unsigned int offset, unsigned int length);
  // `length` bytes from `offset`, all or nothing: -1 with `bytes` untouched when fewer bytes
  // were there. Funnel.
  static int32_t ReadBinarySectionFromFile(const std::wstring& path, unsigned int offset,
                                           unsigned int length, typeByteStream& bytes);

  // ---- directory listings ----
  // Entry type codes of the listing records; single bits, so a mask selects several kinds.
  enum {
    ENTRY_OTHER = 1,
    ENTRY_FIFO = 2,
    ENTRY_CHAR_DEVICE = 4,
    ENTRY_DIRECTORY = 8,
    ENTRY_BLOCK_DEVICE = 16,
    ENTRY_REGULAR = 32,
    ENTRY_SYMLINK = 64,
    ENTRY_SOCKET = 128,
    ENTRY_WHITEOUT = 256
  };

  // Appends the bare names of the folder's entries other than "." and "..", in the system's
  // order; a name with no wide form is left out (here and in the records below). -3 when the folder does not exist, -32 when access is refused, -1 on any other open
  // failure and when closing the listing fails (the names gathered stay); errno says why. No
  // funnel.
  static int32_t GetDirectoryList(const std::wstring& path, std::vector<std::wstring>& names);
  // Appends one record per entry other than "." and "..": a map with "name" (the path exactly
  // as given, "/" and the entry name) and "type" (an entry type code). Open failures: -32 for
  // EACCES; -6 for ELOOP, ENAMETOOLONG, ENOENT, ENOTDIR; -1 otherwise. Funnel.
  static int32_t POSIX_RetrieveDirectoryContents(const std::wstring& path, typeProperty& contents);
  // Appends the "name" of each folder record, and of each link record whose path opens as a
  // folder. Funnel.
  static int32_t POSIX_ExtractDirectoriesFromDirContents(const typeProperty& contents,
                                                         typeProperty& paths);
  // Appends the "name" of each folder record only (links are left out). Funnel.
  static int32_t POSIX_ExtractNonSymDirectoriesFromDirContents(const typeProperty& contents,
                                                               typeProperty& paths);
  // Appends the "name" of each record whose type shares a bit with typeMask (0: every record).
  // Funnel.
  static int32_t POSIX_ExtractFilesFromDirContents(const typeProperty& contents,
                                                   typeProperty& paths, int32_t typeMask);
  // Recursive list of subfolder paths: a folder's own subfolders come before any of their
  // descendants. Descends while maxDepth is negative or above depth (callers pass depth 0);
  // with followLinks links to folders count as folders. A folder already listed (same device
  // and inode) is not entered again. A failing sub-listing does not stop the walk; its code
  // becomes the result (the last one when several fail). Funnel.
  static int32_t POSIX_ListDirectoriesInDirectory(const std::wstring& path, typeProperty& paths,
                                                  bool followLinks, int32_t maxDepth,
                                                  int32_t depth);
  // Recursive list of the entries selected by typeMask (0: all); a folder's selected entries
  // come before those of its subfolders. Depth, links, cycles and failures as above. Funnel.
  static int32_t POSIX_ListFilesInDirectory(const std::wstring& path, typeProperty& paths,
                                            bool followLinks, int32_t typeMask, int32_t maxDepth,
                                            int32_t depth);

  // ---- secure deletion and folder removal ----
  // Secure-deletion modes: 0 plain removal; 1 one random pass; 2 seven random passes; 3 the
  // 35-pass Gutmann sequence; any other value opens the file for writing, then removes it
  // without overwriting.
  //
  // Overwrites the regular file at the path and removes it. A link at the path is removed
  // itself (DeleteFile's result), never followed; anything else that is no regular file (a
  // device, a pipe, a folder) gives -1 and stays; a path with no UTF-8 form gives -3. A
  // missing file gives 0 in every mode; -32
  // when it cannot be opened for lack of rights, -1 on other open failures; otherwise the
  // overwriting's failure or else the removal's result. Mode 0 and other modes give
  // DeleteFile's result. A file that has a second name (a hard link), or is no longer the
  // file at its name when judged through its folder, is only removed, not overwritten, and the
  // log says why: the overwrite would reach a file kept under the other name. Funnel.
  static int32_t SecureDelete(const std::wstring& path, int32_t mode);
  // One pass over the whole open file from offset 0 in blocks of bufferSize bytes: random
  // bytes, or the pattern repeated from its first byte in every block. The file's length does
  // not change; the pass ends with fsync. -34 when the flush fails with EIO, -1 on any other
  // failure. Funnel.
  static int32_t WriteOnePassToFile(int descriptor, int32_t bufferSize,
                                    const unsigned char* pattern, signed char patternLength,
                                    bool random);
  // The 35 passes of the Gutmann sequence in their published order. Every pass is made; the
  // first failing pass's code is the result, otherwise 0. No funnel.
  static int32_t GutmannMethod(int descriptor, int32_t bufferSize);
  // The overwriting of secure-deletion mode `mode` on an open file (modes 1 to 3; any other
  // mode writes nothing and gives 0). Funnel.
  static int32_t OverwriteByMode(int descriptor, int32_t mode);
  // Seeds the C library's generator with the current time in seconds and fills the buffer with
  // the low 8 bits of successive rand() values.
  static void PrepareRandomBuffer(char* buffer, int32_t size);
  // Byte i becomes byte (i modulo patternLength) of the pattern.
  static void PreparePatternBuffer(char* buffer, int32_t size, const unsigned char* pattern,
                                   signed char patternLength);
  // Securely deletes the entries below the folder `path` that typeMask selects (0: all) and
  // removes the emptied subfolders; the folder itself stays. Links inside the tree are removed
  // themselves, never followed, overwritten through or their targets removed, so followLinks
  // changes nothing. A trailing "/" is removed from the caller's string. -1 for the root folder
  // however written and for a path with no UTF-8 form; 0 for a missing tree, -32 for an
  // unreadable one (nothing changed); a
  // negative code when any overwrite or removal failed, even if later ones succeeded. The walk
  // goes by descriptors; a link given as `path` is removed itself. A file with a second name
  // is only removed, as by SecureDelete. Funnel.
  static int32_t SecureTreeDelete(std::wstring& path, int32_t mode, bool followLinks,
                                  int32_t typeMask);
  // Removes a folder tree without overwriting; links (to folders too) are removed themselves,
  // and a link given as `path` is removed itself. Stops at the first entry it cannot remove.
  // -3 for a missing folder, -32 when access is refused, -1 on other failures (a path with no
  // UTF-8 form among them). No funnel of its own.
  static int32_t DeleteFolder(const std::wstring& path);
  // The same for the folder `name` of the open folder `parent`, by descriptors throughout, and
  // only while it is the folder `expected` that the caller looked at (never a link put in its
  // place). 0, -32 when access is refused, -1 on other failures.
  static int32_t DeleteFolderAt(int parent, const std::string& name, const struct stat& expected);
  // The tree walks (tree deletion, folder removal, recursive listings) go folder by folder
  // through descriptors: each subfolder is opened relative to its parent, never through a link,
  // and entered only while it is the folder that was listed. For tests: `hook` (null for none)
  // is called with a subfolder's path just before the walk enters it.
  static void SetBeforeDescentHook(void (*hook)(const std::string& folder));
  static void BeforeDescent(const std::string& folder);
  // rmdir of one empty folder. -32 for EACCES; -6 for ELOOP, ENAMETOOLONG, ENOENT, ENOTDIR; -1
  // otherwise (a folder that is not empty included). Funnel.
  static int32_t POSIX_DeleteDirectory(std::wstring path);
  // unlink of one name (a link itself, not its target); the same codes. Funnel.
  static int32_t POSIX_DeleteLink(std::wstring path);

  // ---- copying and moving ----
  // Both run the system tool directly ("/bin/cp", "/bin/mv", with "--" before the paths) and
  // succeed when it ends with status 0 and prints fewer than 5 characters.

  // Copies a file; without `overwrite` an existing destination gives -1 and nothing runs.
  // Funnel.
  static int32_t CopyFile(const std::wstring& source, const std::wstring& destination,
                          int32_t overwrite);
  // Moves (renames) a file, replacing the destination; `flag` has no effect. No funnel.
  static int32_t MoveFile(const std::wstring& source, const std::wstring& destination,
                          int32_t flag);

  // ---- marker search and substring extraction ----
  // The text forms compare bytes with marker characters (an empty marker matches at once); the
  // byte forms take null for no marker and a stream with a size but no bytes as "skip this many
  // bytes". All funnel.

  // Moves the stream just after the next occurrence of `pattern`: 0, or -1 at the end of file.
  static int32_t SearchFile(FILE* stream, std::wstring pattern);
  // The same for bytes: 0 (also for null or empty patterns, and after a skip), -1 when a skip
  // cannot seek, -4 at the end of file.
  static int32_t SearchFileBinary(FILE* stream, const typeByteStream* pattern);
  // The text after `firstMarker` and `secondMarker` up to (not including) `endMarker`, or to the
  // end of file when it is empty; each byte becomes the character of the same value. -1 when a
  // marker is missing or the file changes under the read.
  static int32_t ParseSubstring(FILE* stream, std::wstring& out, const std::wstring& firstMarker,
                                const std::wstring& secondMarker, const std::wstring& endMarker);
  // The same on a file: -32 when it may not be read, -1 for other failures. The path forms look
  // at the first kMaxTextFileSize bytes of the file only (markers beyond them are not found,
  // a value running to the end of a longer file fails) and, like the other readers of product
  // files, take only a regular file not reached through a link in its last component. `out`
  // keeps its content on any failure of the path forms.
  static int32_t ParseSubstring(const std::wstring& path, std::wstring& out,
                                const std::wstring& firstMarker, const std::wstring& secondMarker,
                                const std::wstring& endMarker);
  // The bytes between the markers (null or empty `endMarker`: to the end of file); `out` keeps
  // its content on failure (-1).
  static int32_t ParseSubstringBinary(FILE* stream, typeByteStream& out,
                                      const typeByteStream* firstMarker,
                                      const typeByteStream* secondMarker,
                                      const typeByteStream* endMarker);
  static int32_t ParseSubstringBinary(const std::wstring& path, typeByteStream& out,
                                      const typeByteStream* firstMarker,
                                      const typeByteStream* secondMarker,
                                      const typeByteStream* endMarker);
};

// The files, folders and bundles whose presence, listing or text decides whether a product is
// installed, which version it is and where it lives: every version and install-folder method of
// the modules reads them through here. As root each is taken only when root trusts it: a file or
// a listed folder by CFileUtils::IsTrustedByRoot, a bundle at a fixed path by IsTrustedBundle, a
// file of a product that lives in a user's home by IsTrustedInHome. Another user who can write
// anywhere on the way can make root find a product that is not there, and root then runs the
// uninstall script of the version that user wrote. One root does not trust reads as missing (the
// method fails as it does without it), and while a product's version method runs (a
// CBundleLookupRecord::Scope stands) each path taken or passed over is noted there, with why, so
// that the uninstaller names them; a path admitted whose file the reader cannot take (a pipe, a
// file beyond its cap, no property list) is noted as passed over, with that reason. A path that
// is not there is neither. Not as root nothing is examined or noted: the plain readers answer as
// before.
class CDecidingFiles {
 public:
  // Whether the file or folder at the absolute `path` may decide.
  static bool Admit(const std::wstring& path);
  // Whether the application bundle at the fixed path `bundle` may decide.
  static bool AdmitBundle(const std::wstring& bundle);
  // Whether `path`, inside the home folder `home` of some user, may decide as that user's own.
  static bool AdmitInHome(const std::wstring& path, const std::wstring& home);

  // CFileUtils' readers of the same name, on a path Admit takes; a refused path gives what a
  // missing one gives (-1; -3 for the listing).
  static int32_t IsFilePresent(const std::wstring& path);
  static int32_t IsFolder(const std::wstring& path, int32_t& answer);
  static int32_t ReadFromTextFile(const std::wstring& path, std::wstring& text);
  static int32_t GetDirectoryList(const std::wstring& path, std::vector<std::wstring>& names);
  // CAppleUtils::CF_GetPListInfo and ReadPlistFileToTypePropertyTree on a path Admit takes,
  // with the link policy the caller names; -1 when refused.
  static int32_t PlistValue(const std::wstring& path, const std::wstring& key, std::wstring& value,
                            LinkPolicy links);
  static int32_t PlistTree(const std::wstring& path, typeProperty& tree, LinkPolicy links);
  // The value under `key` of the Info.plist of the bundle at the fixed path `bundle` (followed
  // through a link at its name: bundles are links by design), on a bundle AdmitBundle takes;
  // PRC_ERR_NOT_FOUND when refused, as for a missing bundle.
  static int32_t BundlePlistValue(const std::wstring& bundle, const std::wstring& key, std::wstring& value);
};

// One bundle a lookup passed over, and why (the trust rule's refusal, the bundle taken, or its
// Info.plist that could not be read).
struct PassedOverBundle {
  std::string path;
  std::string why;
  // Passed over by a lookup by identifier because its identifier could not be read: so by
  // every such lookup, whichever product it was made for.
  bool unidentified = false;
  bool operator==(const PassedOverBundle& other) const {
    return path == other.path && why == other.why && unidentified == other.unidentified;
  }
};

// Why the bundle at `bundle` was passed over when its file `file` (its Info.plist) could not
// be read, `failure` in CFileUtils::ReadFailure's words.
PassedOverBundle UnreadBundle(const std::string& bundle, const std::string& file, const std::string& failure,
                              bool unidentified);

// The order in which bundles that stand for one thing are met, whatever order a folder lists its
// entries in (a file system's own, which changes with the order they were made): the shallowest
// path first (fewest "/"), then the paths compared byte by byte. True when `a` comes before `b`.
bool BundleComesFirst(const std::string& a, const std::string& b);

// Which of several bundles that stand for one thing (bundles declaring one identifier, or
// bearing one name, met in a search's order) is taken. As root, the first that root trusts
// (CFileUtils::IsTrustedBundle) is taken wherever it is met, and a bundle root does not trust is
// never taken: another user may plant a bundle with any identifier or name in a folder of their
// own, and what the lookup answers decides which version a removal goes by and which program is
// started; where root trusts none, nothing is found. Otherwise the first met is taken, as a
// plain search would answer.
class CTrustedBundleChoice {
 public:
  // As root when the effective user is root.
  CTrustedBundleChoice();
  explicit CTrustedBundleChoice(bool asRoot) : m_asRoot(asRoot) {}

  // Takes the next bundle met. True once the choice is final: no bundle met later can change it,
  // so a search that needs no account of the others may stop.
  bool Offer(const std::string& path);
  // Notes a bundle met that cannot be offered, its Info.plist unread (UnreadBundle).
  void PassOver(const PassedOverBundle& bundle) { m_passedOver.push_back(bundle); }
  // The bundle taken; empty when none was (none offered, or as root none trusted).
  const std::string& Chosen() const { return m_chosen; }
  // Every bundle offered but the one taken, in the order met, with why it was passed over.
  const std::vector<PassedOverBundle>& PassedOver() const { return m_passedOver; }

 private:
  bool m_asRoot;
  std::string m_chosen;
  std::vector<PassedOverBundle> m_passedOver;
};

// What the application lookups and the readers of deciding files (CDecidingFiles) took and
// passed over while a product's version method ran, so that the uninstaller can say which bundle
// or file a version was read from and which it did not take. A lookup made on a thread while a
// Scope stands for a product is noted against that product; a lookup made outside any scope is
// noted nowhere. Process-wide, for every thread.
class CBundleLookupRecord {
 public:
  // Bundles passed over past what a noted lookup keeps of them, counted: the volume under
  // /Volumes they lie on (VolumeOf; empty elsewhere) and whether their identifier could not be read.
  struct Unkept {
    std::string volume;
    bool unidentified = false;
    size_t count = 0;
    bool operator==(const Unkept& other) const {
      return volume == other.volume && unidentified == other.unidentified && count == other.count;
    }
  };
  struct Lookup {
    std::string wanted;  // the identifier or bundle name looked up
    std::string chosen;  // the bundle taken; empty when none was
    std::vector<PassedOverBundle> passedOver;
    // A file or folder read by its path (CDecidingFiles::Admit, AdmitInHome), not a bundle.
    bool file = false;
    // Once noted: passedOver holds its first entries up to kKeptBytes of paths and reasons (more
    // than a listing names of one list), and the rest are counted here. A user can plant
    // thousands of bundles under long names, each passed over by every lookup of a run.
    std::vector<Unkept> unkept{};
    bool operator==(const Lookup& other) const {
      return wanted == other.wanted && chosen == other.chosen && passedOver == other.passedOver &&
             file == other.file && unkept == other.unkept;
    }
  };
  static constexpr size_t kKeptBytes = 32768;
  // The volume under /Volumes that `path` lies on ("/Volumes/U"), else empty.
  static std::string VolumeOf(const std::string& path);
  // While it stands, the calling thread's lookups are the product's; what was noted for the
  // product before is forgotten, so the record holds the last run of its version method.
  class Scope {
   public:
    explicit Scope(int32_t productId);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    int32_t m_previous;
    bool m_wasActive;
  };
  // While it stands, the calling thread's lookups are also kept in it, whether or not a product's
  // scope stands, for a caller that reports what its own lookup passed over. Nests.
  class Capture {
   public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::vector<Lookup>& Lookups() const { return m_lookups; }

   private:
    friend class CBundleLookupRecord;
    Capture* m_previous;
    std::vector<Lookup> m_lookups;
  };
  // Whether a lookup made now on this thread is noted: the search then goes on to know every
  // bundle it passes over.
  static bool Recording();
  // Notes a lookup for the product whose scope stands (nothing outside a scope) and in the
  // innermost Capture that stands; the same lookup noted twice for a product is kept once.
  static void Note(const Lookup& lookup);
  // The lookups noted for the product, in the order first made.
  static std::vector<Lookup> Of(int32_t productId);
  // The products with lookups noted, in id order.
  static std::vector<int32_t> Products();
  static void Forget();
};
