// The host's market data as the indicators read it: the quote source, its
// stocks and their daily series, and the context of one computation.
// Dates are yyyymmdd integers. Padding operations as in host_app.h.
//
// Threads: these are what a computation reads, and the host may compute on
// any of its threads, several computations at once (IndicatorSet::Compute in
// indicator_interfaces.h). So every operation here may be called on any
// thread, also while other calls on the same object run on other threads;
// the average-price layer also reads its pane's CalcContext on the
// user-interface thread.
//
// Ownership: the QuoteSource, its stocks, every CalcContext and its security
// are the host's; the plug-in never releases or frees them. A DaySeries
// that GetDaySeries returns is a hold that the caller owns: it gives it back
// with DaySeries::Release exactly once, and after the last Release the
// series must not be used, since the host may free it. Texts and buffers the
// host returns stay the host's; each slot says how long they stay valid.
#ifndef QUILLMARK_INTERFACE_MARKET_DATA_H_
#define QUILLMARK_INTERFACE_MARKET_DATA_H_

#include "interface/abi.h"

namespace qm {

class Stock;
class DaySeries;
class SecurityRef;

// HostDataService object (7, 150): the stocks the host has data for.
class QuoteSource {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  virtual void QM_CALL Unused2() {}
  virtual void QM_CALL Unused3() {}
  // 4: the stock named `code` (the caller's, read during the call), or null
  // when the host has none. Owned by the host, never released. Any thread.
  virtual Stock* QM_CALL FindStock(const char* code) = 0;

 protected:
  ~QuoteSource() = default;
};

// One stock of the QuoteSource.
class Stock {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  virtual void QM_CALL Unused2() {}
  virtual void QM_CALL Unused3() {}
  virtual void QM_CALL Unused4() {}
  virtual void QM_CALL Unused5() {}
  virtual void QM_CALL Unused6() {}
  virtual void QM_CALL Unused7() {}
  virtual void QM_CALL Unused8() {}
  // 9: a new hold on the stock's daily series (`kind` 0, `count` -1: all
  // bars), or null. The caller owns the hold and gives it back with
  // DaySeries::Release exactly once. Any thread.
  virtual DaySeries* QM_CALL GetDaySeries(int kind, int count) = 0;

 protected:
  ~Stock() = default;
};

// A stock's daily bars; a bar is a 0-based index. Nothing is promised about the
// order of the bars' dates: a bar holds a date only when GetDate gives it back.
// Its operations may be called only while the caller holds the series.
class DaySeries {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  virtual void QM_CALL Unused2() {}
  // 3: the date (yyyymmdd) of `bar`; a bar holds a date only if this returns
  // it. Any thread.
  virtual int QM_CALL GetDate(int bar) = 0;
  virtual void QM_CALL Unused4() {}
  virtual void QM_CALL Unused5() {}
  virtual void QM_CALL Unused6() {}
  virtual void QM_CALL Unused7() {}
  virtual void QM_CALL Unused8() {}
  virtual void QM_CALL Unused9() {}
  virtual void QM_CALL Unused10() {}
  virtual void QM_CALL Unused11() {}
  // 12: the value of `field` at `bar`. Any thread.
  virtual float QM_CALL GetValue(int bar, int field) = 0;
  virtual void QM_CALL Unused13() {}
  // 14: gives back one hold on the series, exactly once per GetDaySeries;
  // after the last one the series must not be used (the host may free it).
  // Any thread.
  virtual void QM_CALL Release() = 0;
  virtual void QM_CALL Unused15() {}
  // 16: the bar holding `date`, or -1. Any thread.
  virtual int QM_CALL FindDate(int date) = 0;

 protected:
  ~DaySeries() = default;
};

// The fields of DaySeries::GetValue that the plug-in reads.
constexpr int kFieldPrice = 3;          // the price (the day's close)
constexpr int kFieldChangePercent = 4;  // the day's price change, in percent
constexpr int kFieldVolume = 5;
constexpr int kFieldAmount = 6;
constexpr int kFieldFloatShares = 7;
constexpr int kFieldTurnover = 9;

// The host's side of one computation: the security, its bars, the output
// buffers. Owned by the host; valid during the Compute it is passed to, or
// as long as the pane whose series it is (PaneContext::series).
class CalcContext {
 public:
  virtual void QM_CALL Unused0() {}
  // 1: the security being computed; owned by the host, valid as long as the
  // context. Any thread.
  virtual SecurityRef* QM_CALL GetSecurity() = 0;
  // 2: the number of bars. Any thread.
  virtual int QM_CALL GetBarCount() = 0;
  // 3: the date (yyyymmdd) of bar `index`. Any thread.
  virtual int QM_CALL GetBarDate(int index) = 0;
  virtual void QM_CALL Unused4() {}
  virtual void QM_CALL Unused5() {}
  virtual void QM_CALL Unused6() {}
  virtual void QM_CALL Unused7() {}
  // 8: the buffer of output `id`, one float per bar, or null (refused).
  // Owned by the host; valid during the Compute given this context. Any
  // thread.
  virtual float* QM_CALL GetOutputBuffer(int id) = 0;
  virtual void QM_CALL Unused9() {}
  virtual void QM_CALL Unused10() {}
  virtual void QM_CALL Unused11() {}
  virtual void QM_CALL Unused12() {}
  virtual void QM_CALL Unused13() {}
  virtual void QM_CALL Unused14() {}
  virtual void QM_CALL Unused15() {}
  // 16: the bar holding `date`, or -1. Any thread.
  virtual int QM_CALL FindDate(int date) = 0;

 protected:
  ~CalcContext() = default;
};

// A security of the host; for a sector the code's last four characters carry its number.
class SecurityRef {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  // 2: the security's code, NUL-terminated; owned by the host and valid
  // during the call into the plug-in that asked for it (copy it to keep
  // it). Any thread.
  virtual const char* QM_CALL GetCode() = 0;

 protected:
  ~SecurityRef() = default;
};


}  // namespace qm

#endif  // QUILLMARK_INTERFACE_MARKET_DATA_H_
