#include "widgets/Accessibility.h"

#include "services/KeyCommands.h"
#include "widgets/MediaPlayerControl.h"
#include "widgets/SegmentShape.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QDialog>
#include <QFocusFrame>
#include <QGroupBox>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace jukebox {

namespace {

    const char* const kLeftOut = "jukeboxLeftOutOfTree";

    // A window, dialog, group or strip whose children are its shown controls only. Qt's own lists
    // every child widget, so a screen reader meets controls the user never sees.
    class ShownChildrenAccessible : public QAccessibleWidget {
    public:
        ShownChildrenAccessible(QWidget* widget, QAccessible::Role role)
            : QAccessibleWidget(widget, role)
        {
        }

        QString text(QAccessible::Text t) const override
        {
            auto* group = qobject_cast<QGroupBox*>(widget());
            if (t == QAccessible::Name && group && widget()->accessibleName().isEmpty())
                return withoutMnemonic(group->title()).trimmed();
            return QAccessibleWidget::text(t);
        }

        int childCount() const override { return int(shownChildren().size()); }

        QAccessibleInterface* child(int index) const override
        {
            const QList<QWidget*> shown = shownChildren();
            if (index < 0 || index >= shown.size())
                return nullptr;
            return QAccessible::queryAccessibleInterface(shown[index]);
        }

        int indexOfChild(const QAccessibleInterface* child) const override
        {
            if (!child)
                return -1;
            return int(shownChildren().indexOf(qobject_cast<QWidget*>(child->object())));
        }

    private:
        QList<QWidget*> shownChildren() const
        {
            QList<QWidget*> shown;
            for (QObject* object : widget()->children()) {
                auto* child = qobject_cast<QWidget*>(object);
                // Hidden on purpose: a child not yet shown with its window still counts.
                const bool hidden
                    = child && child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
                if (child && !hidden && !child->isWindow() && !qobject_cast<QMenu*>(child)
                    && !qobject_cast<QFocusFrame*>(child) && !child->property(kLeftOut).toBool())
                    shown << child;
            }
            return shown;
        }
    };

    // The class names of the windows that named their controls.
    QSet<QString>& windowClasses()
    {
        static QSet<QString> classes;
        return classes;
    }

    // Gives widget the interface that lists its shown children, in place of one Qt made for it
    // before the window was complete (while a screen reader runs, setting up a form makes them).
    void listShownChildrenOf(QWidget* widget)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        if (iface && !dynamic_cast<ShownChildrenAccessible*>(iface))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }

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
            if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
                return withoutMnemonic(button()->text());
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
            if (actionName == pressAction() && !commandKeys(button()).isEmpty())
                return commandKeys(button());
            // The caption's underlined letter with Alt presses it too.
            const QKeySequence mnemonic = QKeySequence::mnemonic(button()->text());
            if (actionName == pressAction() && !mnemonic.isEmpty())
                return { mnemonic.toString(QKeySequence::NativeText) };
            return QAccessibleWidget::keyBindingsForAction(actionName);
        }

    private:
        QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    };

    QAccessibleInterface* factory(const QString& className, QObject* object)
    {
        if (className == QLatin1String("QToolButton") || className == QLatin1String("QPushButton")
            || className == QLatin1String("QAbstractButton"))
            return new ButtonAccessible(static_cast<QAbstractButton*>(object));
        if (className == QLatin1String("jukebox::SegmentShape"))
            return new SegmentAccessible(static_cast<SegmentShape*>(object));
        if (!object->isWidgetType())
            return nullptr;
        auto* widget = static_cast<QWidget*>(object);
        if (className == QLatin1String("jukebox::MediaPlayerControl")
            || className == QLatin1String("jukebox::ChannelStrip"))
            return new ShownChildrenAccessible(widget, QAccessible::Grouping);
        // Only the windows' own classes: a widget Qt is destroying reaches the factory as a plain
        // QWidget, which must get no interface then.
        if (windowClasses().contains(className))
            return new ShownChildrenAccessible(
                widget, qobject_cast<QDialog*>(widget) ? QAccessible::Dialog : QAccessible::Client);
        // A group with a check box of its own keeps Qt's interface, which has its toggle.
        if (className == QLatin1String("QGroupBox") && !static_cast<QGroupBox*>(object)->isCheckable())
            return new ShownChildrenAccessible(widget, QAccessible::Grouping);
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

QString withoutMnemonic(const QString& caption)
{
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        plain += caption[i];
    }
    return plain;
}

void leaveOutOfTree(QWidget* control)
{
    control->setProperty(kLeftOut, true);
}

void nameControls(QWidget* window)
{
    installAccessibleInterfaces();
    windowClasses().insert(QString::fromLatin1(window->metaObject()->className()));
    listShownChildrenOf(window);
    for (QGroupBox* group : window->findChildren<QGroupBox*>())
        if (!group->isCheckable())
            listShownChildrenOf(group);
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->accessibleName().isEmpty())
            continue;
        QString name;
        if (auto* group = qobject_cast<QGroupBox*>(control))
            name = group->title();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            name = button->text().isEmpty() ? button->toolTip() : QString();
        else if (qobject_cast<QAbstractItemView*>(control) || qobject_cast<MediaPlayerControl*>(control))
            name = control->toolTip();
        name = name.trimmed();
        if (!name.isEmpty())
            control->setAccessibleName(name);
        // A list's hint would otherwise not reach the screen reader at all.
        if (qobject_cast<QAbstractItemView*>(control) && control->accessibleDescription().isEmpty())
            control->setAccessibleDescription(control->toolTip());
    }
}

} // namespace jukebox
