// Candidate selection and the run loop, driven through Pelux_InvokeMethod as a host calls it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dispatcher.h"
#include "EngineTestSupport.h"
#include "ErrorInfo.h"
#include "SoftwareVersion.h"

using namespace enginetest;

namespace {

int Invoke(int product, int method, const std::wstring& version, typeProperty* input = nullptr,
           typeProperty* output = nullptr) {
  return Pelux_InvokeMethod(product, 1, method, version, input, output, nullptr);
}

TEST(Dispatcher, VersionWindows) {
  struct Case {
    int method;
    const wchar_t* version;
    int expected;
  };
  // Method 1: [5, open); 2: [open, 5.0); 3: [1.0, 2.0); 4: no bottom, top "0.0"; 5: bottom "",
  // top made of separators only; 6: [1.b, open) with the letter as a component.
  const Case cases[] = {
      {1, L"5.0", 0},   {1, L"5", 0},      {1, L"12", 0},    {1, L"4.9", -2}, {1, L"", -2},
      {2, L"5.0", -2},  {2, L"4.9.9", 0},  {2, L"", 0},      {2, L"5.0.1", -2},
      {3, L"1.0", 0},   {3, L"1.9.9", 0},  {3, L"2.0", -2},  {3, L"0.9", -2},
      {4, L"", 0},      {4, L"99.1", 0},   {5, L"0", 0},     {5, L"3.7", 0},
      {6, L"1.2", 0},   {6, L"1.b", 0},    {6, L"1.1", -2},
  };
  RunWithFramework([&] {
    for (const Case& c : cases) {
      typeProperty output;
      EXPECT_EQ(c.expected, Invoke(1, c.method, c.version, nullptr, &output))
          << "method " << c.method << " version '"
          << std::string(c.version, c.version + wcslen(c.version)) << "'";
    }
    // A product without rows and a method without rows of the product.
    EXPECT_EQ(-2, Invoke(99, 1, L"1"));
    EXPECT_EQ(-2, Invoke(1, 50, L"1"));
  });
}

TEST(Dispatcher, CandidatesRunInAscendingIdWithAccumulatedTableInputs) {
  RunWithFramework([] {
    typeProperty input;
    input.addMapVal(std::wstring(L"K1"), std::wstring(L"caller"));
    input.addMapVal(std::wstring(L"Own"), std::wstring(L"kept"));
    typeProperty output(17);
    EXPECT_EQ(0, Invoke(2, 1, L"1.0", &input, &output));

    // 3 ran first and failed, then 7 ran with the inputs of both rows.
    ASSERT_EQ((std::vector<std::string>{"Test_Fail", "Test_Echo"}), Calls());
    const std::vector<typeProperty> seen = SeenInputs();
    EXPECT_EQ(L"table1", TextAt(seen[0], L"K1"));
    EXPECT_EQ(L"", TextAt(seen[0], L"K2"));
    EXPECT_EQ(L"table1", TextAt(seen[1], L"K1"));
    EXPECT_EQ(L"table2", TextAt(seen[1], L"K2"));
    // The caller's input keeps the merged inputs, its own key, and the table's value won.
    EXPECT_EQ(L"table1", TextAt(input, L"K1"));
    EXPECT_EQ(L"table2", TextAt(input, L"K2"));
    EXPECT_EQ(L"kept", TextAt(input, L"Own"));
    // The output was cleared and then written by the echo.
    EXPECT_EQ(L"table2", TextAt(output, L"K2"));
  });
}

TEST(Dispatcher, InputsOfOtherKindsAndNullInput) {
  RunWithFramework([] {
    // An integer input gets no table inputs and is passed on unchanged.
    typeProperty number(42);
    typeProperty output;
    EXPECT_EQ(0, Invoke(2, 1, L"1", &number, &output));
    int value = 0;
    EXPECT_EQ(0, number.getVal(value));
    EXPECT_EQ(42, value);
    EXPECT_EQ(0, output.getVal(value));
    EXPECT_EQ(42, value);

    // A null input: the implementation sees the table inputs in a temporary.
    ResetCalls();
    EXPECT_EQ(0, Invoke(2, 1, L"1", nullptr, &output));
    ASSERT_EQ(2u, SeenInputs().size());
    EXPECT_EQ(L"table2", TextAt(SeenInputs()[1], L"K2"));
    EXPECT_EQ(L"table1", TextAt(output, L"K1"));
  });
}

TEST(Dispatcher, DuplicateRowRunsOnceWithTheLaterRowsInputs) {
  RunWithFramework([] {
    typeProperty input;
    EXPECT_EQ(0, Invoke(2, 10, L"1", &input));
    ASSERT_EQ(1u, Calls().size());
    EXPECT_EQ(L"later row", TextAt(SeenInputs()[0], L"Shared"));
  });
}

TEST(Dispatcher, MarkersFailuresAndResults) {
  struct Case {
    int method;
    int expected;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {2, -30, {}},                              // only 999999
      {3, -2, {}},                               // only 999998
      {4, -30, {}},                              // both markers
      {5, 0, {"Test_Throw", "Test_Echo"}},       // a throwing implementation, then one that works
      {6, -40, {"Test_Throw"}},                  // a throwing implementation alone
      {7, 0, {"Test_ReturnFive"}},               // a positive result reads as success
      {8, -30, {"Test_Fail"}},                   // a marker beats a failed run
      {9, 0, {"Test_Echo"}},                     // a marker and a success
      {11, 0, {}},                               // a name with "." runs nothing
      {12, -2, {}},                              // the function is not registered
      {13, -2, {}},                              // only unusable candidates
      {14, 0, {"Test_Echo"}},                    // unusable candidates, then a usable one
      {15, -1, {}},                              // a script module (no script archive here)
      {16, 0, {"Test_Echo"}},                    // a script module, then a native one
      {17, -6, {}},                              // no Methods row
      {18, -1, {}},                              // two Methods rows
  };
  RunWithFramework([&] {
    for (const Case& c : cases) {
      ResetCalls();
      typeProperty input;
      typeProperty output(5);
      EXPECT_EQ(c.expected, Invoke(2, c.method, L"1", &input, &output)) << "method " << c.method;
      EXPECT_EQ(c.calls, Calls()) << "method " << c.method;
      if (c.method == 11 || c.method == 13) {
        EXPECT_EQ(0, output.getType()) << "method " << c.method;  // cleared, nothing written
      }
    }
  });
}

TEST(Dispatcher, SignatureChecksOnNullValues) {
  RunWithFramework([] {
    const CSoftwareVersion version(L"1");
    const typeInvocationArgs args;
    typeProperty value;
    // Method 19: input and output signatures given; 20: both "<NULL>"; 21: both empty.
    EXPECT_EQ(-35, Pelux::idDispatch(2, 1, 19, &version, nullptr, &value, args));
    EXPECT_EQ(-36, Pelux::idDispatch(2, 1, 19, &version, &value, nullptr, args));
    EXPECT_EQ(-36, Pelux::idDispatch(2, 1, 20, &version, nullptr, nullptr, args));
    EXPECT_EQ(0, Pelux::idDispatch(2, 1, 20, &version, nullptr, &value, args));
    EXPECT_EQ(0, Pelux::idDispatch(2, 1, 21, &version, nullptr, nullptr, args));
    EXPECT_EQ(-3, Pelux::idDispatch(2, 1, 21, nullptr, &value, &value, args));
  });
}

TEST(Dispatcher, WithoutTablesEveryCallFails) {
  RunWithFramework([] {
    Pelux_Deinit();
    typeProperty output;
    EXPECT_EQ(-14, Invoke(2, 9, L"1", nullptr, &output));
  });
}

}  // namespace
