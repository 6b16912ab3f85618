#include "qtcore/QtEventPump.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <climits>

namespace Forms {

QtEventPump::QtEventPump(QObject* parent) : QObject(parent) {
    clock_.start();
}

QtEventPump::~QtEventPump() {
    for (auto& [ticket, timer] : timers_) {
        delete timer;
    }
}

VnsrLib::EventPump::Ticket QtEventPump::Post(Callback callback) {
    return PostAfter(Clock{0}, std::move(callback));
}

VnsrLib::EventPump::Ticket QtEventPump::PostAfter(Clock delay, Callback callback) {
    const Ticket ticket = next_++;
    const Clock due = Now() + (delay < Clock{0} ? Clock{0} : delay);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, ticket, due, cb = std::move(callback)]() {
        auto it = timers_.find(ticket);
        if (it == timers_.end()) {
            return;
        }
        // Qt's timers count whole milliseconds and wake up to one late; a block of a
        // millisecond must not take two. So the timer is set short and the rest is waited out
        // here, letting other events run in between.
        if (Now() < due) {
            it->second->start(WholeMillisecondsUntil(due));
            return;
        }
        it->second->deleteLater();
        timers_.erase(it);
        cb();
    });
    timers_.emplace(ticket, timer);
    timer->start(WholeMillisecondsUntil(due));
    return ticket;
}

int QtEventPump::WholeMillisecondsUntil(Clock due) const {
    // One millisecond short: the event loop's own wake-up can be that late.
    const auto left = std::chrono::floor<std::chrono::milliseconds>(due - Now()).count() - 1;
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

void QtEventPump::Cancel(Ticket ticket) {
    auto it = timers_.find(ticket);
    if (it == timers_.end()) {
        return;
    }
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

void QtEventPump::ProcessPending() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::WaitForEvents(Clock maxWait) {
    // The wake-up timer bounds the wait when nothing else arrives.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(maxWait);
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms.count() < 1 ? 1 : static_cast<int>(ms.count()));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

VnsrLib::EventPump::Clock QtEventPump::Now() const {
    return std::chrono::nanoseconds(clock_.nsecsElapsed());
}

}  // namespace Forms
