// The merge: readers on worker threads, results in a window of inputs, one writer taking
// them in input order.
#include "geo/geo_merge.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "geo/geo_failure.h"
#include "host/host_threads.h"

namespace plenta {

namespace {

// What reading one input gave: its polylines, or what it raised.
struct InputResult {
  std::vector<GeoPolyline> polylines;
  std::exception_ptr failure;
};

// The inputs between the writer and the readers. A reader takes the next input only
// while it lies within `window` inputs of the one being written, so at most that many
// inputs' polylines are held at once.
class Window {
 public:
  Window(std::size_t inputs, std::size_t window) : results_(inputs), window_(window) {}

  // The next input to read, or nothing when every input is taken or the merge stops.
  std::optional<std::size_t> take_next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || next_ == results_.size() || next_ < written_ + window_; });
    if (stopped_ || next_ == results_.size()) return std::nullopt;
    return next_++;
  }

  void deliver(std::size_t index, InputResult result) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_[index] = std::move(result);
    changed_.notify_all();
  }

  // The result of `index` once its reader has delivered it; the window moves on.
  InputResult collect(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return results_[index].has_value(); });
    InputResult result = std::move(*results_[index]);
    results_[index].reset();
    written_ = index + 1;
    changed_.notify_all();
    return result;
  }

  // No reader takes another input.
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<InputResult>> results_;
  std::size_t window_;
  std::size_t next_ = 0;
  std::size_t written_ = 0;
  bool stopped_ = false;
};

InputResult read_one(const ReadGeoInput& read_input, std::size_t index) {
  InputResult result;
  try {
    read_input(index, [&](GeoPolyline&& polyline) {
      if (polyline.vertices.size() >= 2) result.polylines.push_back(std::move(polyline));
    });
  } catch (...) {
    result.polylines.clear();
    result.failure = std::current_exception();
  }
  return result;
}

}  // namespace

std::size_t write_geo_merge(std::size_t inputs, unsigned jobs, const ReadGeoInput& read_input,
                            const std::function<std::string(std::size_t index)>& source_name,
                            const GeoLayerSettings& settings, const std::string& path,
                            const std::string& layer_name, const LayerProvenance* provenance,
                            const std::function<void()>& keep_going) {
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
      const bool started = threads.start([&] {
        while (const std::optional<std::size_t> index = window.take_next()) {
          window.deliver(*index, read_one(read_input, *index));
        }
      });
      if (!started) break;
    }
  }

  std::size_t features = 0;
  for (std::size_t index = 0; index < inputs; ++index) {
    InputResult result = threads.size() > 0 ? window.collect(index) : read_one(read_input, index);
    if (result.failure) throw MergeInputFailure(index, result.failure);
    const std::string source = source_name(index);
    for (const GeoPolyline& polyline : result.polylines) {
      keep_going();
      try {
        if (writer.add(polyline, source)) ++features;
      } catch (const GeoTransformError&) {
        // The input's vertex, not the output's failure.
        throw MergeInputFailure(index, std::current_exception());
      }
    }
  }
  keep_going();
  writer.commit(keep_going);
  return features;
}

}  // namespace plenta
