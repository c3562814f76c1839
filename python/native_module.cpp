// quillmark._native: the reference host's data side and the plug-in's own
// computations, in a Python process.
//
// A Root is the reference host's session (HostSession) over one data root,
// opened as qmhost's commands open theirs. Its numbers come from the
// plug-in exactly as qmhost's in-process commands get them: the session
// starts the plug-in's portable core in this process with Initialize and
// each start-up stage, the two indicator groups are asked for their
// outputs through GetIndicatorId and GetIndicatorSet as the host asks, and
// each sector is computed in a CalcContext of the sector through the
// core's batch path: one walk per group gives every output of the group,
// each value the one Compute of that output writes (a host asks Compute
// output by output; qmhost does). The average price runs the chart layer's own calculator
// (CAvgPriceCalc) with that core over such a context, as qmhost avgprice
// does. Its reports are the session's, in qmhost's words.
// Nothing here computes a value itself: the results are the floats the
// plug-in stored, placed by the computing threads straight into the numpy
// array the frames are made from.
//
// Each Root starts its own plug-in object, with its own core, on first use
// and keeps it until the Root is closed or ends; a mutex of the Root guards
// that start and end only. Calls compute side by side, on one root or on
// several, as the host's threads do, and hold no lock while they compute,
// so a progress callback may call its own root again. The interpreter lock
// is released while loading and computing; the progress callback takes it
// back to run.
//
// Texts cross into Python as UTF-8; inside, as in the host, they are GBK.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avgprice/avg_price_calc.h"
#include "indicators/basic/basic_group.h"
#include "indicators/pricestat/price_stat_group.h"
#include "interface/indicator_interfaces.h"
#include "platform/gbk.h"
#include "quillmark_version.h"
#include "refhost/data/data_root.h"
#include "refhost/data/dates.h"
#include "refhost/data/hisboard_tool.h"
#include "refhost/data/host_files.h"
#include "refhost/session/host_objects.h"
#include "refhost/session/host_session.h"
#include "refhost/session/root_reports.h"

namespace py = pybind11;

namespace qm::python {
namespace {

using refhost::DataRoot;
using refhost::RefCalcContext;
using refhost::ReferenceHost;
using refhost::SectorSecurity;

// The groups asked, in qmhost compute's order: basic first; the price
// statistics with qmhost compute's default parameter.
struct GroupChoice {
  const char* name;  // GBK, as GetGroupName gives it
  bool takesParam;
};
constexpr GroupChoice kGroups[] = {{refhost::kBasicGroupName, false},
                                   {refhost::kPriceStatGroupName, true}};
// The outputs of each group, in kGroups' order.
constexpr int kGroupOutputs[] = {kBasicIndicatorCount, kPriceStatCount};

// One output and where the batch path (one walk per group) puts it: its
// group (an index of kGroups) and its position in the group, which the
// set's GetOutputId tells.
struct Column {
  std::string name;  // UTF-8, GetOutputName's
  int group;
  int position;
};

// A failure of the plug-in or of the host's requests; Python sees RuntimeError.
struct PluginFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Report lines (GBK) as Python sees them (UTF-8).
std::vector<std::string> Utf8Lines(const refhost::Reports& reports) {
  std::vector<std::string> lines;
  for (const std::string& line : reports) lines.push_back(gbk::ToUtf8(line));
  return lines;
}

// A run of bars of one sector that one thread computes: every bar's
// values depend on that bar's members alone, so a sector may be cut into
// runs that threads compute side by side.
struct Piece {
  std::size_t sector;  // the index of the sector
  std::size_t first;   // its first bar
  std::size_t bars;    // and how many
  std::size_t size;    // the member-bars it reads, about
};

// Bars at the least in a piece: shorter runs cost more in setting up a walk
// than they save.
constexpr std::size_t kPieceBars = 64;
// Pieces per thread that the work is cut into at the least, so that the
// threads end together.
constexpr std::size_t kPiecesPerThread = 4;

// The pieces of sectors of `sizes` member-bars each over `bars` bars for
// `threads` threads, the largest first: a sector larger than its share of
// the work is cut into runs of about that share.
std::vector<Piece> Pieces(const std::vector<std::size_t>& sizes, std::size_t bars,
                          unsigned threads) {
  std::size_t all = 0;
  for (const std::size_t size : sizes) all += size;
  const std::size_t share = std::max<std::size_t>(1, all / (std::max(1u, threads) * kPiecesPerThread));
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::size_t most = std::max<std::size_t>(1, bars / kPieceBars);
    const std::size_t cuts = threads <= 1 ? 1 : std::min(most, std::max<std::size_t>(1, (sizes[i] + share - 1) / share));
    for (std::size_t k = 0; k < cuts; ++k) {
      const std::size_t first = bars * k / cuts, end = bars * (k + 1) / cuts;
      pieces.push_back({i, first, end - first, sizes[i] / cuts});
    }
  }
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const Piece& a, const Piece& b) { return a.size > b.size; });
  return pieces;
}

class Root {
 public:
  Root() = default;
  ~Root() {
    // Python ends a Root only when no call of it runs (each call holds a
    // reference), so nothing computes now.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(mutex_);
    Deactivate();
  }
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;

  // Loads `path`; an empty tuple, or (message, path, line, column) of the
  // first problem. A Root loads once.
  py::tuple Load(const std::string& path, unsigned threads, bool rawUnits) {
    if (session_.open()) throw std::runtime_error("this Root has loaded a data root already");
    refhost::InputError error;
    bool ok = false;
    {
      py::gil_scoped_release release;
      refhost::SessionOptions options;
      options.root = path;
      options.load.threads = threads;
      options.load.rawUnits = rawUnits;
      ok = session_.Open(options, error);
    }
    if (ok) return py::tuple();
    // The path as the file system's bytes: it need not be UTF-8.
    return py::make_tuple(gbk::ToUtf8(error.message), py::bytes(error.path), error.line,
                          error.column);
  }

  // Whether the sectors' series have a trading day: without one there is
  // nothing to compute.
  bool HasTradingDays() const { return session_.open() && session_.HasTradingDays(); }

  // Ends the plug-in. A closed Root computes nothing more; refused while a
  // call of it computes (a progress callback closing its own root).
  void Close() {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_ > 0)
      throw std::runtime_error("the root is computing: close it after its calls have returned");
    closed_ = true;
    Deactivate();
  }

  // The root's own reports, in the words of qmhost info: the columns the
  // quote files lack, the pieces left out for their units, the sectors
  // without a number, a sector history the plug-in does not load.
  std::vector<std::string> RootReports() const { return Utf8Lines(session_.RootReports()); }

  // code, name, written code and sector number of every sector, in file order.
  py::list Sectors() const {
    py::list rows;
    for (const SectorSecurity& s : data().sectors())
      rows.append(py::make_tuple(gbk::ToUtf8(s.code), gbk::ToUtf8(s.name),
                                 gbk::ToUtf8(s.written), s.number));
    return rows;
  }

  // The trading days of the sectors' series, yyyymmdd.
  py::array_t<std::int32_t> Calendar() const {
    py::array_t<std::int32_t> days(static_cast<py::ssize_t>(data().calendar().size()));
    std::copy(data().calendar().begin(), data().calendar().end(), days.mutable_data());
    return days;
  }

  // The sector of sectors.csv that `code` names, as served (UTF-8), or
  // None.
  py::object FindSector(const std::string& code) const {
    const SectorSecurity* s = data().FindSector(gbk::FromUtf8(code));
    if (s == nullptr) return py::none();
    return py::str(gbk::ToUtf8(s->code));
  }

  // Computes the thirteen outputs of the sectors `codes` (as served) over
  // the calendar's days from `from` to `to` (yyyymmdd; 0: open), sectors
  // shared out among `threads` threads. Returns (days, output names,
  // values shaped [sector, day, output], reports): the rows of the long
  // layout in order, and the wide layout's table. `progress`, when not
  // None, is called as progress(done, total) on the calling thread.
  py::tuple Indicators(const std::vector<std::string>& utf8Codes, std::int32_t from,
                       std::int32_t to, unsigned threads, py::object progress) {
    std::vector<std::string> codes;
    std::vector<const SectorSecurity*> sectors;
    for (const std::string& c : utf8Codes) {
      codes.push_back(gbk::FromUtf8(c));
      const SectorSecurity* s = data().FindSector(codes.back());
      if (s == nullptr) throw py::key_error("no sector " + c + " in sectors.csv");
      sectors.push_back(s);
    }
    std::vector<std::int32_t> days;
    for (const std::int32_t day : data().calendar())
      if ((from == 0 || day >= from) && (to == 0 || day <= to)) days.push_back(day);

    const Use use(*this);
    const std::size_t S = codes.size(), D = days.size();
    std::size_t O = 0;
    std::vector<std::string> names;
    std::vector<std::string> reports;
    {
      py::gil_scoped_release release;
      O = columns_.size();
      for (const Column& c : columns_) names.push_back(c.name);
      refhost::Reports found;
      session_.ComputeReports(sectors, refhost::kBasicResults | refhost::kPriceStatResults, found,
                              &days);
      reports = Utf8Lines(found);
    }
    py::array_t<float> values({S, D, O});
    float* out = values.mutable_data();
    std::string error;
    {
      py::gil_scoped_release release;
      error = ComputeSectors(sectors, codes, days, out, std::max(1u, threads), progress);
    }
    if (!error.empty()) throw PluginFailure(error);
    {
      py::gil_scoped_release release;
      std::vector<std::string> outputs;
      for (const std::string& name : names) outputs.push_back(gbk::FromUtf8(name));
      for (std::string& line : NonFiniteReports(codes, days, outputs, out))
        reports.push_back(std::move(line));
    }
    py::array_t<std::int32_t> dayArray(static_cast<py::ssize_t>(D));
    std::copy(days.begin(), days.end(), dayArray.mutable_data());
    return py::make_tuple(dayArray, names, values, reports);
  }

  // The average price index of sector `code` (as served) over the
  // calendar's days, as qmhost avgprice computes it: (days, values,
  // reports).
  py::tuple AvgPrice(const std::string& utf8Code, std::int32_t initialDate, float priceCoef,
                     float changeCoef) {
    const SectorSecurity* sector = data().FindSector(gbk::FromUtf8(utf8Code));
    if (sector == nullptr) throw py::key_error("no sector " + utf8Code + " in sectors.csv");
    const Use use(*this);
    std::vector<std::string> reports;
    std::vector<float> index;
    std::vector<std::int32_t> days = data().calendar();
    {
      py::gil_scoped_release release;
      refhost::Reports found;
      session_.ComputeReports({sector}, refhost::kAvgPriceResults, found, &days);
      const std::string note =
          refhost::InitialDateNote(session_.history(), *sector, days, initialDate);
      if (!note.empty()) found.push_back(note);
      reports = Utf8Lines(found);
      RefCalcContext context(session_.host(), sector->code, days);
      CAvgPriceCalc calc(session_.core());
      calc.Calculate(&context, initialDate, priceCoef, changeCoef);
      for (int bar = 0; bar < context.GetBarCount(); ++bar) index.push_back(calc.GetAvgPrice(bar));
      for (std::string& line : NonFiniteReports({sector->code}, days, {"平均股价"}, index.data()))
        reports.push_back(std::move(line));
    }
    py::array_t<std::int32_t> dayArray(static_cast<py::ssize_t>(days.size()));
    std::copy(days.begin(), days.end(), dayArray.mutable_data());
    py::array_t<float> valueArray(static_cast<py::ssize_t>(index.size()));
    std::copy(index.begin(), index.end(), valueArray.mutable_data());
    return py::make_tuple(dayArray, valueArray, reports);
  }

  // The codes GetConstituents of the plug-in's sector history gives for
  // sector `code` on `date`.
  std::vector<std::string> Members(const std::string& utf8Code, std::uint32_t date) {
    const SectorSecurity* sector = data().FindSector(gbk::FromUtf8(utf8Code));
    if (sector == nullptr) throw py::key_error("no sector " + utf8Code + " in sectors.csv");
    const Use use(*this);
    std::vector<std::string> codes;
    {
      py::gil_scoped_release release;
      refhost::RefSecurity security(sector->code);
      session_.core()->Snapshot()->history().GetConstituents(&security, date, codes);
    }
    for (std::string& c : codes) c = gbk::ToUtf8(c);
    return codes;
  }

 private:
  // One call's use of the plug-in: started first if it does not run yet,
  // and counted while the call runs, without any lock held, so that the
  // call's progress callback may call this root again.
  class Use {
   public:
    explicit Use(Root& root) : root_(root) {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(root_.mutex_);
      if (root_.closed_) throw std::runtime_error("the root is closed");
      root_.Activate();
      ++root_.running_;
    }
    ~Use() {
      std::lock_guard<std::mutex> lock(root_.mutex_);
      --root_.running_;
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    Root& root_;
  };

  const DataRoot& data() const { return session_.data(); }

  // Starts this root's plug-in unless it runs (under mutex_), and asks the
  // groups for their outputs; nothing changes them while a call runs.
  void Activate() {
    if (session_.plugin() != nullptr) return;
    std::string error;
    if (!session_.StartInProcess(error))
      throw PluginFailure("the plug-in does not start: " + gbk::ToUtf8(error));
    columns_.clear();
    const float params[1] = {refhost::kDefaultPriceStatParam};
    for (int g = 0; g < static_cast<int>(std::size(kGroups)); ++g) {
      const GroupChoice& choice = kGroups[g];
      std::vector<refhost::OutputColumn> outputs;
      if (!session_.AskGroup(choice.name, choice.takesParam ? params : nullptr,
                             choice.takesParam ? 1 : 0, outputs, error)) {
        Deactivate();
        throw PluginFailure(gbk::ToUtf8(error));
      }
      for (const refhost::OutputColumn& output : outputs) {
        int position = -1;
        for (int p = 0; p < output.set->GetOutputCount(); ++p)
          if (output.set->GetOutputId(p) == output.id) position = p;
        if (position < 0 || position >= kGroupOutputs[g]) {
          Deactivate();
          throw PluginFailure(gbk::ToUtf8(choice.name) + ": output " + std::to_string(output.id) +
                              " has no position of the group's");
        }
        columns_.push_back({gbk::ToUtf8(output.name), g, position});
      }
    }
  }

  void Deactivate() {
    columns_.clear();
    session_.Stop();
  }

  // qmhost's notes of the outputs that are not finite: `outputs` (GBK
  // names) of each sector of `codes` over `days`, their values in `values`
  // ([sector, day, output]).
  std::vector<std::string> NonFiniteReports(const std::vector<std::string>& codes,
                                            const std::vector<std::int32_t>& days,
                                            const std::vector<std::string>& outputs,
                                            const float* values) {
    const std::size_t D = days.size(), O = outputs.size();
    std::vector<refhost::NonFiniteOutput> found;
    std::vector<float> column(D);
    for (std::size_t s = 0; s < codes.size(); ++s) {
      for (std::size_t o = 0; o < O; ++o) {
        for (std::size_t d = 0; d < D; ++d) column[d] = values[(s * D + d) * O + o];
        refhost::FindNonFinite(codes[s], outputs[o], column, days, found);
      }
    }
    refhost::Reports notes;
    refhost::ReportNonFinite(found, notes);
    return Utf8Lines(notes);
  }

  // Computes every column of each sector of `sectors` (their `codes`) into
  // `out` ([sector, day, output]) on `threads` threads, each group once per
  // piece through the core's batch path (the very values of Compute output
  // by output); the calling thread works too and runs the progress
  // callback, as sectors finish. An empty string, or what failed first.
  std::string ComputeSectors(const std::vector<const SectorSecurity*>& sectors,
                             const std::vector<std::string>& codes,
                             const std::vector<std::int32_t>& days, float* out, unsigned threads,
                             const py::object& progress) {
    const std::size_t total = codes.size(), O = columns_.size(), D = days.size();
    const std::vector<Piece> pieces = Pieces(session_.MemberBars(sectors, days), D, threads);
    const PluginCore* core = session_.core().get();
    // The pieces of each sector still to compute: the last one done
    // finishes the sector.
    std::unique_ptr<std::atomic<std::size_t>[]> left(new std::atomic<std::size_t>[total]);
    for (std::size_t i = 0; i < total; ++i) left[i] = 0;
    for (const Piece& piece : pieces) ++left[piece.sector];
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<bool> stop{false};
    std::mutex errorMutex;
    std::string error;
    std::exception_ptr callbackError;
    const auto fail = [&](std::string message) {
      std::lock_guard<std::mutex> guard(errorMutex);
      if (error.empty()) error = std::move(message);
      stop = true;
    };
    const auto work = [&](bool reporting) {
      try {
        std::vector<std::vector<float>> values(kBasicIndicatorCount + kPriceStatCount);
        std::vector<std::int32_t> pieceDays;
        for (std::size_t n; !stop && (n = next.fetch_add(1)) < pieces.size();) {
          const Piece& piece = pieces[n];
          const std::size_t i = piece.sector;
          pieceDays.assign(days.begin() + static_cast<std::ptrdiff_t>(piece.first),
                           days.begin() + static_cast<std::ptrdiff_t>(piece.first + piece.bars));
          for (std::vector<float>& v : values) v.resize(piece.bars);
          RefCalcContext context(session_.host(), codes[i], pieceDays);
          // Each group once: every output of the group from one walk.
          float* basic[kBasicIndicatorCount];
          for (int p = 0; p < kBasicIndicatorCount; ++p) basic[p] = values[p].data();
          const int basicResult = ComputeBasicSector(core, &context, basic);
          const int priceResult =
              ComputePriceStatSector(core, &context, values[kBasicIndicatorCount].data(),
                                     values[kBasicIndicatorCount + 1].data());
          if (basicResult != kIndicatorOk || priceResult != kIndicatorOk) {
            fail("sector " + gbk::ToUtf8(codes[i]) + ": the " +
                 (basicResult != kIndicatorOk ? "basic" : "price statistics") +
                 " group's batch computation returned " +
                 std::to_string(basicResult != kIndicatorOk ? basicResult : priceResult));
            return;
          }
          for (std::size_t o = 0; o < O; ++o) {
            const Column& column = columns_[o];
            const std::vector<float>& columnValues =
                values[column.group == 0 ? column.position : kBasicIndicatorCount + column.position];
            float* cell = out + (i * D + piece.first) * O + o;
            for (const float value : columnValues) {
              *cell = value;
              cell += O;
            }
          }
          if (left[i].fetch_sub(1) != 1) continue;
          const std::size_t finished = done.fetch_add(1) + 1;
          if (reporting && !progress.is_none()) {
            py::gil_scoped_acquire gil;
            try {
              progress(finished, total);
            } catch (...) {
              callbackError = std::current_exception();
              stop = true;
            }
          }
        }
      } catch (const std::bad_alloc&) {
        fail("memory ran out");
      }
    };
    std::vector<std::thread> workers;
    const unsigned count =
        static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, pieces.size())));
    for (unsigned t = 1; t < count; ++t) workers.emplace_back(work, false);
    work(true);
    for (std::thread& worker : workers) worker.join();
    if (callbackError) {
      py::gil_scoped_acquire gil;
      std::rethrow_exception(callbackError);
    }
    if (error.empty() && !progress.is_none() && !stop) {
      py::gil_scoped_acquire gil;
      progress(total, total);
    }
    return error;
  }

  std::mutex mutex_;  // guards the plug-in's start and end, closed_ and running_
  bool closed_ = false;
  int running_ = 0;   // calls that use the plug-in now
  refhost::HostSession session_;
  std::vector<Column> columns_;
};

// The date `text` as the host reads dates (yyyymmdd, yyyy-mm-dd,
// yyyy/mm/dd, yyyymmdd.0), or None.
py::object ParseDateText(const std::string& text) {
  std::uint32_t date = 0;
  if (!refhost::ParseDate(text, date)) return py::none();
  return py::int_(date);
}

// Builds the HisBoard.dat at `path` from the membership CSV `text` (UTF-8)
// as qmhost hisboard build does. Returns (problems as (line, message),
// warnings); nothing is written while there is a problem.
py::tuple BuildHistory(const std::string& text, const std::string& path) {
  refhost::MembershipCsv rows;
  {
    py::gil_scoped_release release;
    refhost::ReadMembershipCsv(text, refhost::MembershipCsvOptions{}, rows, nullptr);
  }
  py::list problems, warnings;
  for (const refhost::CsvProblem& p : rows.problems)
    problems.append(py::make_tuple(p.line, gbk::ToUtf8(p.message)));
  for (const std::string& w : rows.warnings) warnings.append(gbk::ToUtf8(w));
  if (rows.problems.empty()) {
    if (rows.records.size() > 0x7FFFFFFF) {
      problems.append(py::make_tuple(0, "too many rows for one file"));
    } else {
      const std::string bytes = refhost::EncodeHistoryFile(rows.records);
      std::string reason;
      if (!refhost::ReplaceWholeFile(path, bytes, &reason))
        throw PluginFailure(path + ": cannot be written: " +
                            refhost::WriteFailureReason(path, reason, nullptr));
    }
  }
  return py::make_tuple(problems, warnings);
}

}  // namespace
}  // namespace qm::python

PYBIND11_MODULE(_native, m) {
  using qm::python::Root;
  m.doc() = "The reference host's data root and the plug-in's own computations.";
  m.attr("__version__") = QM_VERSION;
  py::register_exception<qm::python::PluginFailure>(m, "PluginFailure", PyExc_RuntimeError);
  py::class_<Root>(m, "Root")
      .def(py::init<>())
      .def("load", &Root::Load, py::arg("path"), py::arg("threads"), py::arg("raw_units"))
      .def("has_trading_days", &Root::HasTradingDays)
      .def("close", &Root::Close)
      .def("root_reports", &Root::RootReports)
      .def("sectors", &Root::Sectors)
      .def("calendar", &Root::Calendar)
      .def("find_sector", &Root::FindSector, py::arg("code"))
      .def("indicators", &Root::Indicators, py::arg("codes"), py::arg("start"), py::arg("end"),
           py::arg("threads"), py::arg("progress"))
      .def("avg_price", &Root::AvgPrice, py::arg("code"), py::arg("initial_date"),
           py::arg("price_coef"), py::arg("change_coef"))
      .def("members", &Root::Members, py::arg("code"), py::arg("date"));
  m.def("parse_date", &qm::python::ParseDateText, py::arg("text"));
  m.def("build_history", &qm::python::BuildHistory, py::arg("text"), py::arg("path"));
}
