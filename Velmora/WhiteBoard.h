// The process-wide property store.
//
// Wide-string properties under keys made of a numeric id, a section and an optional name:
// "<id>|<section>" or "<id>|<section>|<name>". The general instance also keeps the host's
// thread-identity function; the core instance keeps the framework's settings (id 0, section "0":
// "Impl Base Folder", "Use Q5 Bridges"). The store has no lock: it is written before the host
// calls from several threads and only read afterwards.
#pragma once

#include <pthread.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

// The host's thread-identity function: returns the calling thread's pthread_t.
typedef pthread_t (*ThreadIdFunction)();

class WhiteBoard {
 public:
  // The general and the core instance, each created empty on first use.
  static WhiteBoard* getInstance();
  static WhiteBoard* getCoreInstance();
  // Deletes both instances; the next use creates new, empty ones.
  static void DeleteInstances();

  // "<id>|<section>", followed by "|<name>" only when name is not empty.
  static std::wstring makeName(const int& id, const std::wstring& section,
                               const std::wstring& name);

  // Stores value under the key, replacing an earlier value.
  void setProperty(const int& id, const std::wstring& section, const std::wstring& name,
                   const std::wstring& value);
  // The value under the key, or empty when there is none.
  std::wstring getProperty(const int& id, const std::wstring& section,
                           const std::wstring& name) const;
  // The same; found tells whether the key exists.
  std::wstring getProperty(const int& id, const std::wstring& section, const std::wstring& name,
                           bool& found) const;
  // Erases the key; true when it existed.
  bool deleteProperty(const int& id, const std::wstring& section, const std::wstring& name);
  // The names of all properties under id and section that have a non-empty name, in key order.
  std::vector<std::wstring> getVectorOfProperties(const int& id,
                                                  const std::wstring& section) const;
  // Erases everything getVectorOfProperties(id, section) lists; true when there was at least
  // one and all were erased, false when there was none.
  bool deleteProperty(const int& id, const std::wstring& section);

  // out = key up to its last "|" (excluded); false and empty out when key has no "|".
  static bool parseFullName(const std::wstring& key, std::wstring& out);
  // out = text after the last "|"; false and out untouched when key has no "|".
  static bool parseLastField(const std::wstring& key, std::wstring& out);

  ThreadIdFunction getThreadIdFnc() const;
  void setThreadIdFnc(ThreadIdFunction function);

 private:
  WhiteBoard();
  WhiteBoard(const WhiteBoard&) = delete;
  WhiteBoard& operator=(const WhiteBoard&) = delete;

  static WhiteBoard* instanceOf(std::atomic<WhiteBoard*>& slot);

  // Set by the host while other threads may already ask for it.
  std::atomic<ThreadIdFunction> threadIdFnc;
  std::map<std::wstring, std::wstring> properties;

  static std::atomic<WhiteBoard*> pInstance;
  static std::atomic<WhiteBoard*> pCoreInstance;
};

// Access to the general instance. Set returns 0; Get returns 0 when the key exists, else -1
// with an empty value.
int WhiteBoardSetProperty(int id, const std::wstring& section, const std::wstring& name,
                          const std::wstring& value);
int WhiteBoardGetProperty(int id, const std::wstring& section, const std::wstring& name,
                          std::wstring& value);
// The same with the id taken from the process id and the section made of first + "__" + second.
int WhiteBoardSetProperty(const std::wstring& first, const std::wstring& second,
                          const std::wstring& name, const std::wstring& value);
int WhiteBoardGetProperty(const std::wstring& first, const std::wstring& second,
                          const std::wstring& name, std::wstring& value);
