#include <gtest/gtest.h>

#include <cerrno>
#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"

namespace {

using Pelux::CErrorInfo;

class ErrorFunnel : public ::testing::Test {
 protected:
  void SetUp() override { coretest::ResetFoundation(); }
  void TearDown() override { coretest::ResetFoundation(); }

  static int TrailCode() {
    int code = 12345;
    std::wstring text;
    EXPECT_EQ(0, CErrorInfo::toString(code, text));
    return code;
  }
  static std::wstring TrailText() {
    int code = 0;
    std::wstring text;
    CErrorInfo::toString(code, text);
    return text;
  }
};

TEST_F(ErrorFunnel, NonNegativeCodesPassAsZeroAndRecordNothing) {
  EXPECT_EQ(0, CErrorInfo::addIfError(0, L"f", 1));
  EXPECT_EQ(0, CErrorInfo::addIfError(7, L"f", 1));
  EXPECT_EQ(0, TrailCode());
  EXPECT_EQ(L"", TrailText());
}

TEST_F(ErrorFunnel, FirstFailureKeepsCodeAndErrnoLaterOnesAddPositions) {
  errno = EACCES;
  EXPECT_EQ(-6, CErrorInfo::addIfError(-6, L"a", 10));
  errno = ENOENT;
  EXPECT_EQ(-1, CErrorInfo::addIfError(-1, L"b", 20));
  EXPECT_EQ(ENOENT, errno);  // the funnel leaves errno as it found it
  EXPECT_EQ(0, CErrorInfo::addIfError(7, L"c", 30));

  int code = 0;
  std::wstring text;
  ASSERT_EQ(0, CErrorInfo::toString(code, text));
  EXPECT_EQ(-6, code);
  EXPECT_EQ(L"Korvane Error: -6 Last Error: " + std::to_wstring(EACCES) + L"\na : 10\nb : 20\n",
            text);
  // Reading leaves the trail in place; clearing removes it.
  EXPECT_EQ(-6, TrailCode());
  EXPECT_EQ(0, CErrorInfo::clear());
  EXPECT_EQ(0, TrailCode());
  EXPECT_EQ(L"", TrailText());
  EXPECT_EQ(0, CErrorInfo::clear());
}

TEST_F(ErrorFunnel, PositionKeepsLowSixteenBitsOfLineAndFileAsGiven) {
  errno = EINTR;
  EXPECT_EQ(-3, CErrorInfo::luaAddIfError(-3, L"script%s.lua", 70000));
  EXPECT_EQ(L"Korvane Error: -3 Last Error: " + std::to_wstring(EINTR) + L"\nscript%s.lua : 4464\n",
            TrailText());
  EXPECT_EQ(L"x : 65535", CErrorInfo::createErrorPosDesc(L"x", 65535));
}

// A failure's text that names a path another user chose keeps to its entry's line: its line feed
// and escape sequence written as \xHH, its backslash doubled.
TEST_F(ErrorFunnel, AnEntryNamingOutsideBytesIsEscaped) {
  errno = 0;
  CErrorInfo::addIfError(-6, L"/Users/u/Tool\nWed Dec 16 09:00:00 2026 done\x1b[2K\\x.app: no tables", 0);
  EXPECT_EQ(L"Korvane Error: -6 Last Error: 0\n"
            L"/Users/u/Tool\\x0aWed Dec 16 09:00:00 2026 done\\x1b[2K\\\\x.app: no tables : 0\n",
            TrailText());
}

TEST_F(ErrorFunnel, MacroNamesThisSourceFile) {
  const int line = __LINE__ + 1;
  EXPECT_EQ(-4, PELUX_FUNNEL(-4));
  EXPECT_NE(std::wstring::npos,
            TrailText().find(L"ErrorInfoTest.cpp : " + std::to_wstring(line) + L"\n"));
}

TEST_F(ErrorFunnel, ErrorNames) {
  const std::pair<int, const wchar_t*> cases[] = {
      {0, L"PRC_OK"},
      {-1, L"PRC_ERR_GENERAL"},
      {-6, L"PRC_ERR_NOT_FOUND"},
      {-16, L"PRC_ERR_DBACCESS"},
      {-36, L"PRC_ERR_BAD_OUTPUT_PARAMS"},
      {-40, L"PRC_ERR_CRITICAL"},
      {-50, L"PRC_ERR_SCRIPTING"},
      {-80001, L"PRC_ERR_LEGACYSERVER"},
      {-80002, L"PRC_ERR_LEGACYAGENT"},
      {-7, L""},
      {-37, L""},
      {-38, L""},
      {1, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, CErrorInfo::errorToStr(c.first)) << c.first;
}

TEST_F(ErrorFunnel, DeInitDropsAllTrailsAndLaterFailuresStartFresh) {
  CErrorInfo::addIfError(-6, L"a", 1);
  EXPECT_EQ(0, Pelux::elDeInit());
  EXPECT_EQ(0, Pelux::elDeInit());
  EXPECT_EQ(0, TrailCode());
  CErrorInfo::addIfError(-2, L"b", 2);
  EXPECT_EQ(-2, TrailCode());
  EXPECT_EQ(0, Pelux::elInit());
  EXPECT_EQ(0, Pelux::elInit());  // an existing store is kept
  EXPECT_EQ(-2, TrailCode());
}

TEST_F(ErrorFunnel, EachThreadKeepsItsOwnTrailWithOrWithoutAnIdentityFunction) {
  const ThreadIdFunction functions[] = {nullptr, &pthread_self};
  for (ThreadIdFunction function : functions) {
    CErrorInfo::clear();
    WhiteBoard::getInstance()->setThreadIdFnc(function);
    CErrorInfo::addIfError(-6, L"main", 1);
    int otherCode = 0;
    std::wstring otherText;
    std::thread([&] {
      CErrorInfo::addIfError(-3, L"other", 2);
      CErrorInfo::toString(otherCode, otherText);
      CErrorInfo::clear();  // clears this thread's trail only
    }).join();
    EXPECT_EQ(-3, otherCode);
    EXPECT_EQ(std::wstring::npos, otherText.find(L"main"));
    EXPECT_EQ(-6, TrailCode());
    EXPECT_EQ(std::wstring::npos, TrailText().find(L"other"));
  }
}

// A thread that ends with a trail it never cleared leaves nothing to the threads after it, even
// one that gets the ended thread's pthread_t (the system reuses them at once) or a host whose
// identity function gives every thread the same value.
pthread_t SameForEveryThread() { return static_cast<pthread_t>(0x5A5A); }

TEST_F(ErrorFunnel, NewThreadNeverInheritsTheTrailOfAnEndedOne) {
  const ThreadIdFunction functions[] = {nullptr, &pthread_self, &SameForEveryThread};
  for (ThreadIdFunction function : functions) {
    WhiteBoard::getInstance()->setThreadIdFnc(function);
    pthread_t ended{};
    std::thread([&] {
      CErrorInfo::addIfError(-6, L"ended", 1);
      ended = pthread_self();
    }).join();
    // Threads until one gets the ended thread's handle (a few tries at most in practice).
    bool reused = false;
    for (int attempt = 0; attempt < 100 && !reused; ++attempt) {
      int code = 12345;
      std::thread([&] {
        reused = pthread_equal(pthread_self(), ended) != 0;
        std::wstring text;
        CErrorInfo::toString(code, text);
      }).join();
      EXPECT_EQ(0, code);
    }
    EXPECT_TRUE(reused) << "the system gave no thread the ended thread's handle";
  }
}

TEST_F(ErrorFunnel, ManyThreadsRecordConcurrentlyIntoAFreshStore) {
  WhiteBoard::getInstance()->setThreadIdFnc(&pthread_self);
  const int kThreads = 8, kFailures = 300;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  std::vector<std::wstring> texts(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready < kThreads) {
      }
      for (int i = 0; i < kFailures; ++i) CErrorInfo::addIfError(-(t + 1), L"f", i);
      int code = 0;
      CErrorInfo::toString(code, texts[t]);
      EXPECT_EQ(-(t + 1), code);
      CErrorInfo::clear();
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& text : texts) {
    size_t lines = 0;
    for (wchar_t c : text) lines += c == L'\n';
    EXPECT_EQ(static_cast<size_t>(kFailures + 1), lines);
  }
}

// A failure inside the funnel's own logging (here: the log's lock is gone) must neither come
// back into the funnel nor be recorded as a second position.
TEST_F(ErrorFunnel, FailingLogLockDoesNotReenterTheFunnel) {
  Pelux::CLogUtils* log = Pelux::CLogUtils::getInstance();
  Pelux::CLogUtilsTestAccess::SetLevel(log, 1);
  Pelux::rtSynDestroyCriticalSection(Pelux::CLogUtilsTestAccess::Lock(log));

  errno = EPERM;
  EXPECT_EQ(-6, CErrorInfo::addIfError(-6, L"a", 10));
  EXPECT_EQ(L"Korvane Error: -6 Last Error: " + std::to_wstring(EPERM) + L"\na : 10\n",
            TrailText());
}

}  // namespace
