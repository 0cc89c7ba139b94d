// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/access/accessfactory.h"

#include "ui/access/announcer.h"
#include "ui/access/boardcells.h"
#include "ui/access/menuaccess.h"
#include "ui/access/recordaccess.h"
#include "ui/access/screenreaders.h"
#include "ui/boardpicture.h"
#include "ui/recordview.h"

namespace
{

// Chooses an accessible interface by the class name Qt passes in, and hands that chooser to Qt as
// a factory. Qt asks with the object's own class first, then with its base classes, so a null
// answer is no error: it leaves the object to other factories, the next base class or Qt's own
// interface.
QAccessibleInterface* programInterface(const QString& className, QObject* object)
{
    if (!object)
        return nullptr;
    if (className == QLatin1String("TBoardPicture"))
        return BoardInterface(static_cast<TBoardPicture*>(object));
    if (className == QLatin1String("TTowerPicture")) {
        auto* view = static_cast<TTowerPicture*>(object);
        return NamedWidgetInterface(view, QAccessible::Graphic, [view] { return view->words(); });
    }
    if (className == QLatin1String("TRecordView"))
        return RecordInterface(static_cast<TRecordView*>(object));
    if (className == QLatin1String("TSpokenNote"))
        return SpokenNoteInterface(object);
    if (className == QLatin1String("QAction"))
        return MenuEntryInterface(object);
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces()
{
    // The static's initialiser runs once per process, so a second call cannot install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(programInterface);
        return true;
    }();
    (void)installed;
}
