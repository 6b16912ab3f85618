#include "gui/NumberLabel.h"

#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <algorithm>

#include "gui/Twips.h"

namespace Forms {

namespace {

// What a number label was designed as; a child of the label, so it lives and dies with it.
class NumberFit final : public QObject {
  public:
    NumberFit(QLabel* label, GrowTowards side, int limit, QWidget* follower)
        : QObject(label),
          side_(side),
          limit_(limit),
          designed_(label->geometry()),
          font_(label->font()),
          follower_(follower) {
        if (follower != nullptr) {
            followerDesigned_ = follower->geometry();
        }
        setObjectName(QStringLiteral("NumberFit"));
    }

    void Fit(QLabel& label) const {
        label.setFont(font_);
        // The unit after the number keeps its distance and needs room for its own text; its
        // empty rest may give way at the window's edge.
        const int gap = follower_ ? followerDesigned_.left() - designed_.right() - 1 : 0;
        const int followerRoom = follower_ ? gap + follower_->sizeHint().width() : 0;
        const int room = side_ == GrowTowards::Right ? limit_ - designed_.left() - followerRoom
                                                     : designed_.right() + 1 - limit_;
        // A room too small for the number: the same font, only as much smaller as it takes.
        QFont font = font_;
        while (label.sizeHint().width() > room && font.pointSizeF() > 1.0) {
            font.setPointSizeF(font.pointSizeF() * 0.95);
            label.setFont(font);
        }
        const int width = std::max(designed_.width(), label.sizeHint().width());
        QRect placed = designed_;
        if (side_ == GrowTowards::Right) {
            placed.setWidth(width);
        } else {
            placed.setLeft(designed_.right() + 1 - width);
        }
        label.setGeometry(placed);
        if (follower_) {
            const int left = placed.right() + 1 + gap;
            follower_->setGeometry(left, followerDesigned_.top(),
                                   std::min(followerDesigned_.width(), limit_ - left),
                                   followerDesigned_.height());
        }
    }

  private:
    GrowTowards side_;
    int limit_;
    QRect designed_;
    QFont font_;
    QPointer<QWidget> follower_;
    QRect followerDesigned_;
};

}  // namespace

void MakeNumberLabel(QLabel* label, GrowTowards side, int limitTwips, QWidget* follower) {
    // A number has nowhere to break: wrapping would only hide its end under the next line.
    label->setWordWrap(false);
    new NumberFit(label, side, VantrelGUIInterface::TwipsToPixels(limitTwips), follower);
}

void ShowNumber(QLabel* label, const QString& text) {
    label->setText(text);
    if (auto* fit =
            label->findChild<QObject*>(QStringLiteral("NumberFit"), Qt::FindDirectChildrenOnly)) {
        static_cast<NumberFit*>(fit)->Fit(*label);
    }
}

}  // namespace Forms
