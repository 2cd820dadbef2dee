// The process-wide property store.

#include "WhiteBoard.h"

#include <unistd.h>

std::atomic<WhiteBoard*> WhiteBoard::pInstance{nullptr};
std::atomic<WhiteBoard*> WhiteBoard::pCoreInstance{nullptr};

WhiteBoard::WhiteBoard() : threadIdFnc(nullptr) {}

// Creates the instance of a slot once, even when several threads ask for it at the same time:
// a thread that loses the race deletes its own copy and takes the winner's.
WhiteBoard* WhiteBoard::instanceOf(std::atomic<WhiteBoard*>& slot) {
  WhiteBoard* current = slot.load(std::memory_order_acquire);
  if (current != nullptr) return current;
  WhiteBoard* created = new WhiteBoard();
  if (slot.compare_exchange_strong(current, created, std::memory_order_acq_rel)) return created;
  delete created;
  return current;
}

WhiteBoard* WhiteBoard::getInstance() { return instanceOf(pInstance); }

WhiteBoard* WhiteBoard::getCoreInstance() { return instanceOf(pCoreInstance); }

void WhiteBoard::DeleteInstances() {
  delete pInstance.exchange(nullptr);
  delete pCoreInstance.exchange(nullptr);
}

std::wstring WhiteBoard::makeName(const int& id, const std::wstring& section,
                                  const std::wstring& name) {
  std::wstring key = std::to_wstring(id);
  key += L'|';
  key += section;
  if (!name.empty()) {
    key += L'|';
    key += name;
  }
  return key;
}

void WhiteBoard::setProperty(const int& id, const std::wstring& section, const std::wstring& name,
                             const std::wstring& value) {
  properties[makeName(id, section, name)] = value;
}

std::wstring WhiteBoard::getProperty(const int& id, const std::wstring& section,
                                     const std::wstring& name) const {
  bool found = false;
  return getProperty(id, section, name, found);
}

std::wstring WhiteBoard::getProperty(const int& id, const std::wstring& section,
                                     const std::wstring& name, bool& found) const {
  auto it = properties.find(makeName(id, section, name));
  found = it != properties.end();
  return found ? it->second : std::wstring();
}

bool WhiteBoard::deleteProperty(const int& id, const std::wstring& section,
                                const std::wstring& name) {
  return properties.erase(makeName(id, section, name)) != 0;
}

std::vector<std::wstring> WhiteBoard::getVectorOfProperties(const int& id,
                                                            const std::wstring& section) const {
  const std::wstring prefix = makeName(id, section, std::wstring());
  std::vector<std::wstring> names;
  for (const auto& entry : properties) {
    std::wstring full;
    if (!parseFullName(entry.first, full) || full != prefix) continue;
    std::wstring last;
    parseLastField(entry.first, last);
    names.push_back(last);
  }
  return names;
}

bool WhiteBoard::deleteProperty(const int& id, const std::wstring& section) {
  std::vector<std::wstring> names = getVectorOfProperties(id, section);
  if (names.empty()) return false;
  bool all = true;
  for (const auto& name : names) all = deleteProperty(id, section, name) && all;
  return all;
}

bool WhiteBoard::parseFullName(const std::wstring& key, std::wstring& out) {
  std::wstring::size_type bar = key.rfind(L'|');
  if (bar == std::wstring::npos) {
    out.clear();
    return false;
  }
  out = key.substr(0, bar);
  return true;
}

bool WhiteBoard::parseLastField(const std::wstring& key, std::wstring& out) {
  std::wstring::size_type bar = key.rfind(L'|');
  if (bar == std::wstring::npos) return false;
  out = key.substr(bar + 1);
  return true;
}

ThreadIdFunction WhiteBoard::getThreadIdFnc() const {
  return threadIdFnc.load(std::memory_order_acquire);
}

void WhiteBoard::setThreadIdFnc(ThreadIdFunction function) {
  threadIdFnc.store(function, std::memory_order_release);
}

namespace {

std::wstring processSection(const std::wstring& first, const std::wstring& second) {
  return first + L"__" + second;
}

}  // namespace

int WhiteBoardSetProperty(int id, const std::wstring& section, const std::wstring& name,
                          const std::wstring& value) {
  WhiteBoard::getInstance()->setProperty(id, section, name, value);
  return 0;
}

int WhiteBoardGetProperty(int id, const std::wstring& section, const std::wstring& name,
                          std::wstring& value) {
  bool found = false;
  value = WhiteBoard::getInstance()->getProperty(id, section, name, found);
  return found ? 0 : -1;
}

int WhiteBoardSetProperty(const std::wstring& first, const std::wstring& second,
                          const std::wstring& name, const std::wstring& value) {
  return WhiteBoardSetProperty(static_cast<int>(getpid()), processSection(first, second), name,
                               value);
}

int WhiteBoardGetProperty(const std::wstring& first, const std::wstring& second,
                          const std::wstring& name, std::wstring& value) {
  return WhiteBoardGetProperty(static_cast<int>(getpid()), processSection(first, second), name,
                               value);
}
