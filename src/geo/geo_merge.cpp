// The merge: readers on worker threads, their polylines streamed through a window of
// inputs, one writer taking them in input order.
#include "geo/geo_merge.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "geo/geo_failure.h"
#include "geo/line_join.h"
#include "host/host_threads.h"

namespace plenta {

namespace {

// The vertices an input may have read ahead of the writer: a reader waits while its input
// holds more (at least one polyline is always taken, whatever its size).
constexpr std::size_t kVerticesAhead = std::size_t{1} << 16;

// One input between its reader and the writer: the polylines read and not yet written,
// in file order, and how its reading ended.
struct Channel {
  std::deque<GeoPolyline> polylines;
  std::size_t vertices = 0;
  bool done = false;
  std::exception_ptr failure;
};

// The inputs between the writer and the readers. A reader takes the next input only
// while it lies within `window` inputs of the one being written, and reads it only while
// no more than kVerticesAhead of its vertices wait: memory stays bounded whatever the
// inputs' sizes, and the features go out in input order.
class Window {
 public:
  Window(std::size_t inputs, std::size_t window) : channels_(inputs), window_(window) {}

  // The next input to read, or nothing when every input is taken or the merge stops.
  std::optional<std::size_t> take_next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || next_ == channels_.size() || next_ < written_ + window_; });
    if (stopped_ || next_ == channels_.size()) return std::nullopt;
    return next_++;
  }

  // A polyline of input `index` for the writer, once there is room; false when the merge
  // stops (the reader gives up its input).
  bool put(std::size_t index, GeoPolyline&& polyline) {
    std::unique_lock<std::mutex> lock(mutex_);
    Channel& channel = channels_[index];
    changed_.wait(lock, [&] { return stopped_ || channel.polylines.empty() || channel.vertices < kVerticesAhead; });
    if (stopped_) return false;
    channel.vertices += polyline.vertices.size();
    channel.polylines.push_back(std::move(polyline));
    changed_.notify_all();
    return true;
  }

  // Input `index` is read to its end, or failed with `failure`.
  void finish(std::size_t index, std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    channels_[index].done = true;
    channels_[index].failure = std::move(failure);
    changed_.notify_all();
  }

  // The next polyline of `index` into `polyline`, once read; false when the input has no
  // more (`failure` then says how its reading failed, if it did).
  bool next(std::size_t index, GeoPolyline& polyline, std::exception_ptr& failure) {
    std::unique_lock<std::mutex> lock(mutex_);
    Channel& channel = channels_[index];
    changed_.wait(lock, [&] { return !channel.polylines.empty() || channel.done; });
    if (channel.polylines.empty()) {
      failure = channel.failure;
      return false;
    }
    polyline = std::move(channel.polylines.front());
    channel.polylines.pop_front();
    channel.vertices -= polyline.vertices.size();
    changed_.notify_all();
    return true;
  }

  // Every feature of `index` is written: the window moves on.
  void written(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    channels_[index] = Channel{};
    written_ = index + 1;
    changed_.notify_all();
  }

  // No reader takes another input or another polyline.
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Channel> channels_;
  std::size_t window_;
  std::size_t next_ = 0;
  std::size_t written_ = 0;
  bool stopped_ = false;
};

// A reader's input given up because the merge stops.
struct ReaderStopped {};

// Reads inputs while there are any, handing their polylines on through the window.
void read_inputs(Window& window, const ReadGeoInput& read_input) {
  while (const std::optional<std::size_t> index = window.take_next()) {
    std::exception_ptr failure;
    try {
      read_input(*index, [&](GeoPolyline&& polyline) {
        if (polyline.vertices.size() < 2) return;
        if (!window.put(*index, std::move(polyline))) throw ReaderStopped{};
      });
    } catch (const ReaderStopped&) {
      return;
    } catch (...) {
      failure = std::current_exception();
    }
    window.finish(*index, failure);
  }
}

}  // namespace

std::size_t write_geo_merge(std::size_t inputs, unsigned jobs, const ReadGeoInput& read_input,
                            const std::function<std::string(std::size_t index)>& source_name,
                            const GeoLayerSettings& settings, const std::string& path,
                            const std::string& layer_name, const LayerProvenance* provenance,
                            const std::function<void()>& keep_going, const SkipInput* skip) {
  GeoLayerWriter writer(settings, path, layer_name, true, provenance);
  const std::size_t readers = std::clamp<std::size_t>(jobs, 1, std::max<std::size_t>(inputs, 1));
  Window window(inputs, 2 * readers);

  platform::ThreadGroup threads;
  // The readers stop and are joined on every way out of the writer's loop.
  struct Joiner {
    Window& window;
    platform::ThreadGroup& threads;
    ~Joiner() {
      window.stop();
      threads.join_all();
    }
  } joiner{window, threads};
  if (readers > 1) {
    // As many readers as can be started (a process limit may allow none: the writer
    // then reads each input itself).
    for (std::size_t i = 0; i < readers; ++i) {
      if (!threads.start([&] { read_inputs(window, read_input); })) break;
    }
  }

  std::size_t features = 0;
  // One feature; what fails here is the output's (or the run's, a signal), but for a
  // vertex of the input that cannot be transformed.
  const auto write = [&](std::size_t index, const GeoPolyline& polyline, const std::string& source) {
    keep_going();
    try {
      if (writer.add(polyline, source)) ++features;
    } catch (const GeoTransformError&) {
      throw MergeInputFailure(index, std::current_exception());
    }
  };
  if (skip != nullptr || settings.join_lines) {
    // Each input whole before any of it is written: checked to the last vertex, so that
    // one left out leaves nothing behind, or kept for the join.
    std::vector<JoinPiece> pieces;
    for (std::size_t index = 0; index < inputs; ++index) {
      std::vector<GeoPolyline> held;
      std::exception_ptr failure;
      const auto hold = [&](GeoPolyline&& polyline) {
        keep_going();
        writer.check(polyline);
        held.push_back(std::move(polyline));
      };
      if (threads.size() > 0) {
        GeoPolyline polyline;
        std::exception_ptr read_failure;
        while (window.next(index, polyline, read_failure)) {
          if (failure) continue;  // the rest of an input that failed is read out and dropped
          try {
            hold(std::move(polyline));
          } catch (const GeoTransformError&) {
            failure = std::current_exception();
          }
        }
        if (!failure) failure = read_failure;
        window.written(index);
      } else {
        try {
          read_input(index, [&](GeoPolyline&& polyline) {
            if (polyline.vertices.size() >= 2) hold(std::move(polyline));
          });
        } catch (...) {
          failure = std::current_exception();
        }
      }
      if (failure) {
        if (skip == nullptr) throw MergeInputFailure(index, failure);
        (*skip)(index, failure);
        continue;
      }
      if (settings.join_lines) {
        for (GeoPolyline& polyline : held) pieces.push_back({std::move(polyline), index});
        continue;
      }
      const std::string source = source_name(index);
      for (const GeoPolyline& polyline : held) {
        keep_going();
        if (writer.add(polyline, source)) ++features;
      }
    }
    if (settings.join_lines) {
      std::vector<std::string> names;
      names.reserve(inputs);
      for (std::size_t index = 0; index < inputs; ++index) names.push_back(source_name(index));
      for (const JoinedLine& line : join_lines(pieces)) {
        keep_going();
        if (writer.add(line, &names)) ++features;
      }
    }
    keep_going();
    writer.commit(keep_going);
    return features;
  }
  for (std::size_t index = 0; index < inputs; ++index) {
    const std::string source = source_name(index);
    if (threads.size() > 0) {
      GeoPolyline polyline;
      std::exception_ptr failure;
      while (window.next(index, polyline, failure)) write(index, polyline, source);
      if (failure) throw MergeInputFailure(index, failure);
      window.written(index);
      continue;
    }
    // Read here, each polyline written as it is read; what the writing throws is told
    // apart from what the reading does.
    std::exception_ptr written_failure;
    try {
      read_input(index, [&](GeoPolyline&& polyline) {
        if (polyline.vertices.size() < 2) return;
        try {
          write(index, polyline, source);
        } catch (...) {
          written_failure = std::current_exception();
          throw;
        }
      });
    } catch (...) {
      if (written_failure) std::rethrow_exception(written_failure);
      throw MergeInputFailure(index, std::current_exception());
    }
  }
  keep_going();
  writer.commit(keep_going);
  return features;
}

}  // namespace plenta
