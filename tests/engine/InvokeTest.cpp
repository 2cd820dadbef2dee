// The invocation entry points and the error information of the C interface.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"

using namespace enginetest;

namespace {

TEST(Invoke, EmptyAndNullVersionsMeanZero) {
  RunWithFramework([] {
    // Product 1 method 1 needs at least 5, method 2 anything below 5.0.
    typeProperty output;
    EXPECT_EQ(-2, Pelux_InvokeMethod(1, 1, 1, L"", nullptr, &output, nullptr));
    EXPECT_EQ(0, Pelux_InvokeMethod(1, 1, 2, L"", nullptr, &output, nullptr));

    const wchar_t* none = nullptr;
    const wchar_t* empty = L"";
    const wchar_t* five = L"5.0";
    EXPECT_EQ(0, Pelux_NoStlInvokeMethod(1, 1, 2, &none, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, Pelux_NoStlInvokeMethod(1, 1, 2, &empty, nullptr, nullptr, nullptr));
    EXPECT_EQ(-2, Pelux_NoStlInvokeMethod(1, 1, 2, &five, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, Pelux_NoStlInvokeMethod(1, 1, 1, &five, nullptr, nullptr, nullptr));
    EXPECT_EQ(-3, Pelux_NoStlInvokeMethod(1, 1, 1, nullptr, nullptr, nullptr, nullptr));
  });
}

TEST(Invoke, OptionsWithoutTimeoutOrCallbackRunSynchronously) {
  RunWithFramework([] {
    // No thread functions are set up: a synchronous call does not need them.
    typeInvocationArgs args;
    args.setTimeout(0);
    typeProperty output;
    EXPECT_EQ(0, Pelux_InvokeMethod(2, 1, 9, L"1", nullptr, &output, &args));
    EXPECT_EQ((std::vector<std::string>{"Test_Echo"}), Calls());
  });
}

TEST(Invoke, LastErrorInfoReportsTheTrailOnce) {
  RunWithFramework([] {
    EXPECT_EQ(-40, Pelux_InvokeMethod(2, 1, 6, L"1", nullptr, nullptr, nullptr));
    int code = 0;
    std::wstring text;
    EXPECT_EQ(0, Pelux_GetLastErrorInfo(code, text));
    EXPECT_EQ(-40, code);
    EXPECT_EQ(0u, text.find(L"Korvane Error: -40 Last Error: ")) << text.c_str();
    EXPECT_NE(std::wstring::npos, text.find(L"Dispatcher.cpp : "));
    EXPECT_EQ(L'\n', text.back());

    EXPECT_EQ(0, Pelux_GetLastErrorInfo(code, text));
    EXPECT_EQ(0, code);
    EXPECT_EQ(L"", text);

    // A clean success leaves no trail; a call clears what an earlier call left.
    EXPECT_EQ(-40, Pelux_InvokeMethod(2, 1, 6, L"1", nullptr, nullptr, nullptr));
    EXPECT_EQ(0, Pelux_InvokeMethod(2, 1, 7, L"1", nullptr, nullptr, nullptr));
    EXPECT_EQ(0, Pelux_GetLastErrorInfo(code, text));
    EXPECT_EQ(0, code);
    // A success after a failed candidate keeps the candidate's failure in the trail.
    EXPECT_EQ(0, Pelux_InvokeMethod(2, 1, 1, L"1", nullptr, nullptr, nullptr));
    EXPECT_EQ(0, Pelux_GetLastErrorInfo(code, text));
    EXPECT_EQ(-1, code);

    // The C-string twin.
    EXPECT_EQ(-30, Pelux_InvokeMethod(2, 1, 2, L"1", nullptr, nullptr, nullptr));
    wchar_t* trail = nullptr;
    EXPECT_EQ(0, Pelux_NoStlGetLastErrorInfo(code, &trail));
    ASSERT_NE(nullptr, trail);
    EXPECT_EQ(-30, code);
    EXPECT_EQ(0u, std::wstring(trail).find(L"Korvane Error: -30 "));
    EXPECT_EQ(0, Pelux_FreeTypeChar(&trail));
    EXPECT_EQ(nullptr, trail);
  });
}

TEST(Invoke, ErrorDescriptions) {
  RunWithFramework([] {
    std::wstring description = L"unchanged";
    EXPECT_EQ(0, Pelux_GetErrorDescription(-6, description));
    EXPECT_EQ(L"The item was not found.", description);

    description = L"unchanged";
    EXPECT_EQ(-1, Pelux_GetErrorDescription(-1, description));  // two rows
    EXPECT_EQ(-6, Pelux_GetErrorDescription(-99, description));
    EXPECT_EQ(L"unchanged", description);

    wchar_t* text = nullptr;
    EXPECT_EQ(0, Pelux_NoStlGetErrorDescription(-6, &text));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(std::wstring(L"The item was not found."), text);
    Pelux_FreeTypeChar(&text);
    EXPECT_EQ(-6, Pelux_NoStlGetErrorDescription(-99, &text));
    EXPECT_EQ(nullptr, text);
  });
}

TEST(Invoke, MethodParameterSignatures) {
  RunWithFramework([] {
    std::wstring in = L"a";
    std::wstring out = L"b";
    EXPECT_EQ(0, Pelux_GetMethodParameterSignature(9, 1, in, out));
    EXPECT_EQ(L"IN-SIG", in);
    EXPECT_EQ(L"OUT-SIG", out);

    in = L"a";
    out = L"b";
    EXPECT_EQ(-6, Pelux_GetMethodParameterSignature(9, 2, in, out));
    EXPECT_EQ(-1, Pelux_GetMethodParameterSignature(1, 18, in, out));
    EXPECT_EQ(L"a", in);
    EXPECT_EQ(L"b", out);

    wchar_t* cin = nullptr;
    wchar_t* cout = nullptr;
    EXPECT_EQ(0, Pelux_NoStlGetMethodParameterSignature(9, 1, &cin, &cout));
    ASSERT_NE(nullptr, cin);
    ASSERT_NE(nullptr, cout);
    EXPECT_EQ(std::wstring(L"IN-SIG"), cin);
    EXPECT_EQ(std::wstring(L"OUT-SIG"), cout);
    Pelux_FreeTypeChar(&cin);
    Pelux_FreeTypeChar(&cout);
    EXPECT_EQ(-6, Pelux_NoStlGetMethodParameterSignature(9, 2, &cin, &cout));
    EXPECT_EQ(nullptr, cin);
    EXPECT_EQ(nullptr, cout);
  });
}

TEST(Invoke, ConcurrentSynchronousCalls) {
  RunWithFramework([] {
    std::vector<std::thread> threads;
    std::atomic<int> failures(0);
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&failures] {
        for (int i = 0; i < 50; ++i) {
          typeProperty input;
          typeProperty output;
          if (Pelux_InvokeMethod(2, 1, 1, L"1", &input, &output, nullptr) != 0 ||
              TextAt(output, L"K1") != L"table1")
            ++failures;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, failures.load());
  });
}

}  // namespace
