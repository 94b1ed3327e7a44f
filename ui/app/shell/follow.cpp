/*
 * Copies a reference widget's width, height or both to a set of other widgets. An event filter on
 * the reference notices a resize and queues one update for the event loop, however many resizes
 * arrive before it runs. Adding a widget does not size it; it keeps its own size until the next
 * such update.
 */
#include "shell/follow.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <vector>

#include "shell/layout.h"

struct Follower : QObject {
    explicit Follower(QWidget* ref) : QObject(ref), ref(ref) {
        items.reserve(10);
        ref->installEventFilter(this);
    }
    struct Item {
        QPointer<QWidget> obj;
        int mode;
    };
    QWidget* ref;
    std::vector<Item> items;
    bool pending = false;

    // One deferred update at a time, after the reference settled its size.
    bool eventFilter(QObject* w, QEvent* e) override {
        if (w == ref && e->type() == QEvent::Resize && !pending) {
            pending = true;
            QTimer::singleShot(0, this, [this] { apply(); });
        }
        return false;
    }
    void apply() {
        pending = false;
        for (auto& it : items) {
            if (!it.obj) continue;
            // Equal sizes are skipped, since obj_set_width can rebuild the parent's whole layout.
            if ((it.mode & FOLLOW_WIDTH) && it.obj->width() != ref->width()) obj_set_width(it.obj, ref->width());
            if ((it.mode & FOLLOW_HEIGHT) && it.obj->height() != ref->height())
                obj_set_height(it.obj, ref->height());
        }
    }
};

Follower* follow_create(QWidget* reference) { return reference ? new Follower(reference) : nullptr; }

void follow_add(Follower* f, QWidget* obj, int mode) {
    if (f && obj) f->items.push_back({obj, mode});
}
