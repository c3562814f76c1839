// The host's market data as the indicators read it: the quote source, its
// stocks and their daily series, and the context of one computation.
// Dates are yyyymmdd integers. Padding operations as in host_app.h.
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
  // 4: the stock named `code`, or null when the host has none. Owned by the host.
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
  // bars), or null. The caller releases it with DaySeries::Release.
  virtual DaySeries* QM_CALL GetDaySeries(int kind, int count) = 0;

 protected:
  ~Stock() = default;
};

// A stock's daily bars, dates strictly ascending; a bar is a 0-based index.
class DaySeries {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  virtual void QM_CALL Unused2() {}
  // 3: the date (yyyymmdd) of `bar`; a bar holds a date only if this returns it.
  virtual int QM_CALL GetDate(int bar) = 0;
  virtual void QM_CALL Unused4() {}
  virtual void QM_CALL Unused5() {}
  virtual void QM_CALL Unused6() {}
  virtual void QM_CALL Unused7() {}
  virtual void QM_CALL Unused8() {}
  virtual void QM_CALL Unused9() {}
  virtual void QM_CALL Unused10() {}
  virtual void QM_CALL Unused11() {}
  // 12: the value of `field` at `bar`.
  virtual float QM_CALL GetValue(int bar, int field) = 0;
  virtual void QM_CALL Unused13() {}
  // 14: gives up one hold on the series.
  virtual void QM_CALL Release() = 0;
  virtual void QM_CALL Unused15() {}
  // 16: the bar holding `date`, or -1.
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

// The host's side of one computation: the security, its bars, the output buffers.
class CalcContext {
 public:
  virtual void QM_CALL Unused0() {}
  // 1: the security being computed; owned by the host.
  virtual SecurityRef* QM_CALL GetSecurity() = 0;
  // 2: the number of bars.
  virtual int QM_CALL GetBarCount() = 0;
  // 3: the date (yyyymmdd) of bar `index`.
  virtual int QM_CALL GetBarDate(int index) = 0;
  virtual void QM_CALL Unused4() {}
  virtual void QM_CALL Unused5() {}
  virtual void QM_CALL Unused6() {}
  virtual void QM_CALL Unused7() {}
  // 8: the buffer of output `id`, one float per bar, or null (refused).
  virtual float* QM_CALL GetOutputBuffer(int id) = 0;
  virtual void QM_CALL Unused9() {}
  virtual void QM_CALL Unused10() {}
  virtual void QM_CALL Unused11() {}
  virtual void QM_CALL Unused12() {}
  virtual void QM_CALL Unused13() {}
  virtual void QM_CALL Unused14() {}
  virtual void QM_CALL Unused15() {}
  // 16: the bar holding `date`, or -1.
  virtual int QM_CALL FindDate(int date) = 0;

 protected:
  ~CalcContext() = default;
};

// A security of the host; for a sector the code's last four characters carry its number.
class SecurityRef {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  // 2: the security's code, NUL-terminated; owned by the host.
  virtual const char* QM_CALL GetCode() = 0;

 protected:
  ~SecurityRef() = default;
};


}  // namespace qm

#endif  // QUILLMARK_INTERFACE_MARKET_DATA_H_
