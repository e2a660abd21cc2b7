/*
 * Supplies Qt's accessibility layer with interfaces for buttons, segments and player rows, and
 * gives unnamed controls a name. Once installAccessibleInterfaces has registered factory, Qt
 * passes it a class name and an object, and it answers with a matching interface or null. The
 * press actions are queued to the event loop instead of running inside the accessibility call.
 * nameControls works independently of the factory: it walks the children a window has at that
 * moment, so controls, titles and tooltips must be in place before it is called.
 */
#include "widgets/Accessibility.h"

#include "widgets/KeyCommands.h"
#include "widgets/MediaPlayerControl.h"
#include "widgets/SegmentShape.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QPointer>
#include <QTimer>

namespace jukebox {

namespace {

    // Presents a segment as a checkable button, with press as its only action.
    class SegmentAccessible : public QAccessibleWidget {
    public:
        explicit SegmentAccessible(SegmentShape* segment)
            : QAccessibleWidget(segment, QAccessible::Button)
        {
        }

        QAccessible::State state() const override
        {
            QAccessible::State s = QAccessibleWidget::state();
            s.checkable = true;
            s.checked = segment()->isLit();
            return s;
        }

        QStringList actionNames() const override { return { pressAction() }; }

        void doAction(const QString& actionName) override
        {
            if (actionName != pressAction() || !segment()->isEnabled())
                return;
            // The segment is the timer's context, so the call is dropped if the segment is
            // destroyed first. Its enabled state is asked again because it can change before the
            // event loop gets here.
            QTimer::singleShot(0, segment(), [segment = QPointer<SegmentShape>(segment())] {
                if (segment && segment->isEnabled())
                    segment->press();
            });
        }

        QStringList keyBindingsForAction(const QString&) const override { return {}; }

    private:
        // The cast holds because factory creates this interface only for objects reported as
        // SegmentShape.
        SegmentShape* segment() const { return static_cast<SegmentShape*>(widget()); }
    };

    // A button of any kind. Qt's own interface runs a press inside the accessibility call, so a
    // button that opens a modal dialog would hold the screen reader until the dialog closes.
    class ButtonAccessible : public QAccessibleWidget {
    public:
        explicit ButtonAccessible(QAbstractButton* button)
            : QAccessibleWidget(button, QAccessible::Button)
        {
        }

        QString text(QAccessible::Text t) const override
        {
            // A name set on the widget, as nameControls does, wins over the caption.
            if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
                return button()->text();
            return QAccessibleWidget::text(t);
        }

        QAccessible::State state() const override
        {
            QAccessible::State s = QAccessibleWidget::state();
            s.checkable = button()->isCheckable();
            s.checked = button()->isChecked();
            s.pressed = button()->isDown();
            return s;
        }

        QStringList actionNames() const override
        {
            QStringList names { pressAction() };
            if (button()->isCheckable())
                names << toggleAction();
            return names + QAccessibleWidget::actionNames();
        }

        void doAction(const QString& actionName) override
        {
            if (actionName != pressAction() && actionName != toggleAction()) {
                QAccessibleWidget::doAction(actionName);
                return;
            }
            // Press and toggle both end in click(), which also flips the state of a checkable
            // button. The enabled state is checked only when the click is due, so a request to a
            // disabled button ends without effect.
            QTimer::singleShot(0, button(), [button = QPointer<QAbstractButton>(button())] {
                if (button && button->isEnabled())
                    button->click();
            });
        }

        QStringList keyBindingsForAction(const QString& actionName) const override
        {
            // The button's command keys take precedence; without them, and for other actions, Qt's
            // own answer stands.
            if (actionName == pressAction() && !commandKeys(button()).isEmpty())
                return commandKeys(button());
            return QAccessibleWidget::keyBindingsForAction(actionName);
        }

    private:
        QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    };

    // Qt asks for an object's own class first and then for its base classes, and tries the factory
    // installed last before the others. The tool and push button names are therefore listed
    // themselves: Qt's own factory would answer for them before the search reached
    // QAbstractButton.
    QAccessibleInterface* factory(const QString& className, QObject* object)
    {
        if (className == QLatin1String("QToolButton") || className == QLatin1String("QPushButton")
            || className == QLatin1String("QAbstractButton"))
            return new ButtonAccessible(static_cast<QAbstractButton*>(object));
        if (className == QLatin1String("jukebox::SegmentShape"))
            return new SegmentAccessible(static_cast<SegmentShape*>(object));
        if (className == QLatin1String("jukebox::MediaPlayerControl"))
            return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
        // Null passes the question on to the other factories, so remaining widgets keep the
        // interface Qt gives them.
        return nullptr;
    }

} // namespace

void installAccessibleInterfaces()
{
    // The initialiser of a local static runs once, so later calls do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

void nameControls(QWidget* window)
{
    // The search covers children at every depth, but not the window itself.
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->accessibleName().isEmpty())
            continue;
        // An empty name means that none is set. A button with a caption stays unnamed on purpose:
        // ButtonAccessible::text then reads the caption live, so a later change of caption is not
        // hidden by a stale name.
        QString name;
        if (auto* group = qobject_cast<QGroupBox*>(control))
            name = group->title();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            name = button->text().isEmpty() ? button->toolTip() : QString();
        else if (qobject_cast<QAbstractItemView*>(control) || qobject_cast<MediaPlayerControl*>(control))
            name = control->toolTip();
        // A hint of nothing but spaces becomes empty here and so sets no name.
        name = name.trimmed();
        if (!name.isEmpty())
            control->setAccessibleName(name);
        // A list's hint would otherwise not reach the screen reader at all.
        if (qobject_cast<QAbstractItemView*>(control) && control->accessibleDescription().isEmpty())
            control->setAccessibleDescription(control->toolTip());
    }
}

} // namespace jukebox
