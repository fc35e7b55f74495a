#include "shell/rate_histogram.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace qb {

myrate::myrate(QWidget* parent) : QFrame(parent) {
    setObjectName("myrate");
    setMinimumSize(100, 24);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(100, 24);
    // The whole control is drawn every time; there is nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void myrate::SyncSize() const {
    // A hidden control gets its resize event only when shown; the size is what counts.
    if (width() == width_ && height() == height_) return;
    width_ = width();
    height_ = height();
    size_t n = width_ >= 2 ? static_cast<size_t>((width_ - 2) / 2) : 0;
    receive_.assign(n, 0);
    send_.assign(n, 0);
}

int myrate::sampleCount() const {
    SyncSize();
    return static_cast<int>(receive_.size());
}

void myrate::AddSample(uint32_t receivedK, uint32_t sentK) {
    SyncSize();
    if (!receive_.empty()) {
        std::rotate(receive_.rbegin(), receive_.rbegin() + 1, receive_.rend());
        std::rotate(send_.rbegin(), send_.rbegin() + 1, send_.rend());
        receive_[0] = receivedK;
        send_[0] = sentK;
    }
    update();
}

void myrate::SetValues(uint32_t back, uint32_t front, uint32_t write, uint32_t maxRate) {
    back_ = FromColorRef(back);
    front_ = FromColorRef(front);
    write_ = FromColorRef(write);
    maxRate_ = maxRate;
    update();
}

void myrate::resizeEvent(QResizeEvent* e) {
    SyncSize();
    QFrame::resizeEvent(e);
}

void myrate::Render(QPainter& p) const {
    SyncSize();
    const int w = width_, h = height_;
    if (maxRate_ == 0) return;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.drawLine(w - 1, h - 1, 0, h - 1);
    p.drawLine(0, h - 1, 0, 0);
    p.fillRect(1, 1, w - 2, h - 2, back_);
    const int q = (h + 2) / 4;
    for (int k = 1; k <= 3; ++k) p.drawLine(0, k * q, w - 1, k * q);
    // A line of the old drawing ended before its end point: the bar covers y from h - 2 down
    // to top + 1, and a bar whose top is h - 2 draws nothing.
    auto bars = [&](const std::vector<uint32_t>& samples, const QColor& colour, int offset) {
        p.setPen(QPen(colour, 1));
        for (size_t i = 0; i < samples.size(); ++i) {
            uint64_t v = static_cast<uint64_t>(samples[i]) * static_cast<uint64_t>(h) / maxRate_;
            if (v > static_cast<uint64_t>(h)) v = static_cast<uint64_t>(h);
            int top = std::min(h - 2, h - static_cast<int>(v));
            int x = 2 * static_cast<int>(i) + offset;
            if (top < h - 2) p.drawLine(x, h - 2, x, top + 1);
        }
    };
    bars(receive_, front_, 1);
    bars(send_, write_, 2);
}

void myrate::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (maxRate_ == 0) {
        p.fillRect(rect(), palette().window());
        return;
    }
    Render(p);
}

}  // namespace qb
