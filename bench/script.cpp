// Script calls: a "$" implementation through Pelux_InvokeMethod against a native one with the
// same input and output; the fresh state each script call gets against a pristine engine's
// state with its standard libraries; and a caught script error against the pristine engine's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "DataFolder.h"
#include "LuaInterface.h"
#include "LuaLayer.h"
#include "Pelux.h"
#include "Ratios.h"
#include "Runtime.h"
#include "StockLua.h"
#include "lauxlib.h"
#include "lua.h"

extern "C" int Bench_Echo(int, int, int, const Pelux::CSoftwareVersion*, typeProperty* input,
                          typeProperty* output) {
  if (input != nullptr && output != nullptr) *output = *input;
  return 0;
}

namespace {

const int kNativeMethod = 1;
const int kScriptMethod = 2;

// Product 1, interface 1: method 1 runs the native Bench_Echo, method 2 the script's Echo.
const char kTables[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Data>
  <Tables>
    <Products>
      <Product ProdId="1" ProdName="Product 1" VendorId="1"/>
    </Products>
    <Methods>
      <Method SecIntId="1" MethodId="1" MethodName="Native" SignatureIn="{}" SignatureOut="{}" Return="0"/>
      <Method SecIntId="1" MethodId="2" MethodName="Script" SignatureIn="{}" SignatureOut="{}" Return="0"/>
    </Methods>
    <ImplementationsForMethods>
      <ImplForMethod ProdId="1" SecIntId="1" MethodId="1" BottomVer="1.0" TopVer="0" ImplId="1" InputIds="1"/>
      <ImplForMethod ProdId="1" SecIntId="1" MethodId="2" BottomVer="1.0" TopVer="0" ImplId="2" InputIds="1"/>
    </ImplementationsForMethods>
    <Implementations>
      <Implementation ImplId="1" ImplName="Bench_Echo" ModuleId="1"/>
      <Implementation ImplId="2" ImplName="Echo" ModuleId="2"/>
    </Implementations>
    <Modules>
      <Module ModuleId="1" ModuleName="BenchImpl"/>
      <Module ModuleId="2" ModuleName="$BenchScript"/>
    </Modules>
    <Inputs>
      <Input InputId="1" InputName="PRODUCT_BUNDLE_ID" InputValue="com.example.app"/>
    </Inputs>
    <Errors/>
  </Tables>
</Data>
)";

const char kScript[] = "function Echo(input)\n  return input\nend\n";

// A hundred script errors raised and caught in the script, and the same loop without errors.
const char kCaughtErrors[] = "local e = error\nfor i = 1, 100 do pcall(e, 'failed') end\n";
const char kCaughtNothing[] = "local f = tostring\nfor i = 1, 100 do pcall(f, 'fine') end\n";

bool StartUp() {
  static const std::string folder = bench::MakeDataFolder(
      {{"tables.dat", {{"tables_mac.xml", kTables}, {"VERSION", "bench\n"}}},
       {"scpt.dat", {{"BenchScript", kScript}, {"VERSION", "bench\n"}}}});
  if (folder.empty()) return false;
  typeProperty settings;
  settings.addMapVal(std::wstring(L"Impl Base Folder"), std::wstring(folder.begin(), folder.end()));
  if (Pelux_Config(&settings) != 0 || Pelux_Init() != 0) return false;
  Pelux::rtLdrItemAddressStaticAdd(L"BenchImpl", L"Bench_Echo",
                                   reinterpret_cast<void*>(&Bench_Echo));
  return true;
}

void Call(benchmark::State& state, int method) {
  if (!StartUp()) {
    state.SkipWithError("start-up failed");
    return;
  }
  typeProperty input;
  input.addMapVal(std::wstring(L"Path"), std::wstring(L"/Applications/Example.app"));
  input.addMapVal(std::wstring(L"Count"), 3);
  for (auto _ : state) {
    typeProperty output;
    if (Pelux_InvokeMethod(1, 1, method, L"2.5", &input, &output, nullptr) != 0) {
      state.SkipWithError("call failed");
      break;
    }
  }
  Pelux_Deinit();
}

void BM_NativeCall(benchmark::State& state) { Call(state, kNativeMethod); }
BENCHMARK(BM_NativeCall)->Unit(benchmark::kMicrosecond);

void BM_ScriptCall(benchmark::State& state) { Call(state, kScriptMethod); }
BENCHMARK(BM_ScriptCall)->Unit(benchmark::kMicrosecond);

// The state of one script call, made and closed.
void BM_CallState(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<LuaLayer::LuaStateOwner> owner = Pelux::CLuaInterface::NewCallState();
    benchmark::DoNotOptimize(owner.get());
  }
}
BENCHMARK(BM_CallState)->Unit(benchmark::kMicrosecond);

// Reference: a pristine state with the standard libraries, made and closed.
void BM_StockState(benchmark::State& state) {
  for (auto _ : state) {
    void* stock = StockLua_NewState();
    benchmark::DoNotOptimize(stock);
    StockLua_Close(stock);
  }
}
BENCHMARK(BM_StockState)->Unit(benchmark::kMicrosecond);

// A chunk run again and again in one state of the project's engine.
void RunChunk(benchmark::State& state, const char* text) {
  LuaLayer::LuaStateOwner owner(true);
  lua_State* L = owner->GetCState();
  if (luaL_loadstring(L, text) != 0) {
    state.SkipWithError("chunk does not compile");
    return;
  }
  const int chunk = lua_gettop(L);
  for (auto _ : state) {
    lua_pushvalue(L, chunk);
    if (lua_pcall(L, 0, 0, 0) != 0) {
      state.SkipWithError("chunk failed");
      break;
    }
  }
}

// The same in a pristine state.
void RunStockChunk(benchmark::State& state, const char* text) {
  void* stock = StockLua_NewState();
  if (stock == nullptr || StockLua_SetChunk(stock, text) != 0) {
    state.SkipWithError("chunk does not compile");
    if (stock != nullptr) StockLua_Close(stock);
    return;
  }
  for (auto _ : state) {
    if (StockLua_RunChunk(stock) != 0) {
      state.SkipWithError("chunk failed");
      break;
    }
  }
  StockLua_Close(stock);
}

void BM_CaughtErrors(benchmark::State& state) { RunChunk(state, kCaughtErrors); }
BENCHMARK(BM_CaughtErrors)->Unit(benchmark::kMicrosecond);
void BM_StockCaughtErrors(benchmark::State& state) { RunStockChunk(state, kCaughtErrors); }
BENCHMARK(BM_StockCaughtErrors)->Unit(benchmark::kMicrosecond);
void BM_CaughtNothing(benchmark::State& state) { RunChunk(state, kCaughtNothing); }
BENCHMARK(BM_CaughtNothing)->Unit(benchmark::kMicrosecond);
void BM_StockCaughtNothing(benchmark::State& state) { RunStockChunk(state, kCaughtNothing); }
BENCHMARK(BM_StockCaughtNothing)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndPrintRatios(
      argc, argv,
      {{"\"$\" script call / native call (Pelux_InvokeMethod)", "BM_ScriptCall", "BM_NativeCall",
        40.0, true},
       {"script call's state / pristine state with its libraries", "BM_CallState",
        "BM_StockState", 1.3, true},
       {"script call's state / \"$\" script call", "BM_CallState", "BM_ScriptCall", 0, true},
       {"caught script error / pristine engine's (measured only)", "BM_CaughtErrors",
        "BM_StockCaughtErrors", 0, true},
       {"pcall without an error / pristine engine's", "BM_CaughtNothing",
        "BM_StockCaughtNothing", 0, true}});
}
