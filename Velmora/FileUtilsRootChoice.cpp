// CRootPreferredChoice: of several bundles that stand for one thing, root trusts its own first.
#include <unistd.h>

#include "FileUtils.h"

CRootPreferredChoice::CRootPreferredChoice() : m_asRoot(::geteuid() == 0) {}

bool CRootPreferredChoice::Offer(const std::string& path) {
  m_met.push_back(path);
  if (m_final) return true;
  // The first met stands until a bundle of root's own is met; an ordinary user trusts the
  // search's order, and root's own bundle met first needs no further look.
  if (!m_asRoot || CFileUtils::IsRootOnlyPath(path)) {
    m_chosen = m_met.size() - 1;
    m_final = true;
  }
  return m_final;
}

std::string CRootPreferredChoice::Chosen() const {
  return m_met.empty() ? std::string() : m_met[m_chosen];
}

std::vector<std::string> CRootPreferredChoice::PassedOver() const {
  std::vector<std::string> others;
  // Until a bundle of root's is met, the first met stands (m_chosen is 0).
  for (size_t i = 0; i < m_met.size(); ++i)
    if (i != m_chosen) others.push_back(m_met[i]);
  return others;
}
