// The join: every piece's two ends put on the grid points they lie on, then each piece
// not yet taken grown both ways through the points where exactly two ends meet.
#include "geo/line_join.h"

#include <deque>
#include <map>
#include <utility>

namespace plenta {

namespace {

// An end of a piece: which piece, and whether it is the piece's last vertex.
struct End {
  std::size_t piece = 0;
  bool last = false;
};

// A grid point of one class: pieces of different classes never meet.
using Node = std::pair<Text, GridPoint>;

// The chain being grown: its pieces in order, each with its way round.
struct Link {
  std::size_t piece = 0;
  bool reversed = false;
};

class Joining {
 public:
  explicit Joining(const std::vector<JoinPiece>& pieces) : pieces_(pieces), taken_(pieces.size(), false) {
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const GeoPolyline& polyline = pieces_[i].polyline;
      if (polyline.vertices.size() < 2) {
        taken_[i] = true;
        continue;
      }
      ends_[{polyline.class_code, polyline.first_point}].push_back({i, false});
      ends_[{polyline.class_code, polyline.last_point}].push_back({i, true});
    }
  }

  std::vector<JoinedLine> lines() {
    std::vector<JoinedLine> lines;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      if (taken_[i]) continue;
      taken_[i] = true;
      std::deque<Link> chain{{i, false}};
      grow(chain, true);
      grow(chain, false);
      lines.push_back(joined(chain));
    }
    return lines;
  }

 private:
  const GridPoint& point_at(const Link& link, bool at_last) const {
    const GeoPolyline& polyline = pieces_[link.piece].polyline;
    return at_last != link.reversed ? polyline.last_point : polyline.first_point;
  }

  // The chain grown at its last end (`forward`) or its first, piece by piece, while the
  // point there is where exactly two ends meet and the other end's piece is free.
  void grow(std::deque<Link>& chain, bool forward) {
    for (;;) {
      const Link& tip = forward ? chain.back() : chain.front();
      // The tip's end that lies at the chain's end: its last vertex when going forward
      // (unless turned round), its first when going back.
      const bool tip_end_last = forward != tip.reversed;
      const Node node{pieces_[tip.piece].polyline.class_code, point_at(tip, forward)};
      const std::vector<End>& here = ends_.at(node);
      if (here.size() != 2) return;
      const End& other = here[0].piece == tip.piece && here[0].last == tip_end_last ? here[1] : here[0];
      if (taken_[other.piece]) return;  // the chain's own first piece: a ring closes
      taken_[other.piece] = true;
      // Going forward, the next piece starts at the point: turned round if it is its last
      // vertex there; going back, the piece before ends at it.
      const Link next{other.piece, forward ? other.last : !other.last};
      if (forward) {
        chain.push_back(next);
      } else {
        chain.push_front(next);
      }
    }
  }

  JoinedLine joined(const std::deque<Link>& chain) const {
    JoinedLine line;
    line.class_code = pieces_[chain.front().piece].polyline.class_code;
    for (const Link& link : chain) {
      const JoinPiece& piece = pieces_[link.piece];
      const std::vector<GridPosition>& vertices = piece.polyline.vertices;
      // The vertex the piece shares with the one before it is there already.
      const std::size_t skip = line.vertices.empty() ? 0 : 1;
      if (link.reversed) {
        for (std::size_t k = vertices.size() - skip; k-- > 0;) line.vertices.push_back(vertices[k]);
      } else {
        line.vertices.insert(line.vertices.end(), vertices.begin() + static_cast<std::ptrdiff_t>(skip), vertices.end());
      }
      line.parts.push_back({piece.source, piece.polyline.mesh_code, piece.polyline.line_number, link.reversed});
    }
    line.closed = point_at(chain.front(), false) == point_at(chain.back(), true);
    return line;
  }

  const std::vector<JoinPiece>& pieces_;
  std::vector<bool> taken_;
  std::map<Node, std::vector<End>> ends_;
};

}  // namespace

std::vector<JoinedLine> join_lines(const std::vector<JoinPiece>& pieces) { return Joining(pieces).lines(); }

}  // namespace plenta
