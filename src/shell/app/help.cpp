/*
 * Finds and opens the local help page of a window, falling back to the About box. HelpClassOf
 * reduces a widget to its unqualified class name, HelpPage looks that name up in a fixed table,
 * and THelpDesk::ShowPage joins the page to its folder and hands the file URL to its opener. Any
 * step that fails (no page, no folder, a missing file, an opener returning false) ends in
 * ShowAbout, which raises a visible About box under the same parent rather than making a second
 * one.
 */
#include "shell/app/help.h"

#include "base/texts.h"
#include "base/version.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#ifndef QUILLET_DATA_DIR
// Left empty, InstalledFolder returns an empty folder, and pages are only found in a folder passed
// to the desk or set later.
#define QUILLET_DATA_DIR ""
#endif

namespace quillet {
namespace {

// One row of the page table; both strings are literals that live for the whole run.
struct PageRow {
    const char* windowClass;
    const char* page;
};

// Several windows share a page; windows not listed have none.
const PageRow kPages[] = {
    {"TAboutBox", "index.htm"},
    {"TAnimBFCountDlg", "AnimBrushSettingsDlg.htm"},
    {"TAnimDlg", "CreateAnimationDlg.htm"},
    {"TAnimationWindow", "AnimationWindow.htm"},
    {"TBrushForms", "BrushContainerWindow.htm"},
    {"TCOptionsDlg", "PaintModeSettingsDlg.htm"},
    {"TClearDlg", "ClearFramesDlg.htm"},
    {"TColorDlg", "ColorEditDlg.htm"},
    {"TCopyFrameDlg", "CopyFramesDlg.htm"},
    {"TDlgAnimStripLayout", "AnimStripLayoutDlg.htm"},
    {"TDlgAnimStripSize", "AnimStripSizeDlg.htm"},
    {"TDlgAnimationSpeed", "AnimationControlPanel.htm"},
    {"TDlgDrawingGridSettings", "ZoomGridSettingsDlg.htm"},
    {"TDlgFloatingPalette", "OnScreenPalette.htm"},
    {"TDlgFormulaSettings", "FormulaEditDlg.htm"},
    {"TDlgLightTable", "LightTableSettingsDlg.htm"},
    {"TDlgLightTableLayer", "LightTableLayerDlg.htm"},
    {"TDlgMagicWand", "MagicWandSettings.htm"},
    {"TDlgModifyColorChannel", "ModifyChannelBitsDlg.htm"},
    {"TDlgProjectSettings", "ProjectSettingsDlg.htm"},
    {"TDlgStartupTips", "GettingStarted.htm"},
    {"TDlgTileMapEngineSettings", "TileMapEngineSettingsDlg.htm"},
    {"TDlgTileMappingDataExport", "TileMappingDataExportDlg.htm"},
    {"TDlgTilePalette", "TilePaletteDlg.htm"},
    {"TDlgTileSettings", "TileSettingsDlg.htm"},
    {"TFXDlg", "EffectsDlg.htm"},
    {"TFillStyleDlg", "PrimitiveFillStyleDlg.htm"},
    {"TFloatPal", "Workspace.htm"},
    {"TFrameCountDlg", "NumberOfFramesDlg.htm"},
    {"TFrameRangeDlg", "FrameRangeDlg.htm"},
    {"TGFillDialog", "FloodFillStyleDlg.htm"},
    {"TGradientDlg", "GradientEditDlg.htm"},
    {"TInsertFramesDlg", "index.htm"},
    {"TIntroForm", "index.htm"},
    {"TInvForm", "index.htm"},
    {"TLoadasFramesDlg", "LoadAnimAsSingleImagesDlg.htm"},
    {"TLockGridDlg", "LockGridDlg.htm"},
    {"TMainForm", "Workspace.htm"},
    {"TMeltFrames", "MeltFramesDlg.htm"},
    {"TMovRotDlg", "MovementDlg.htm"},
    {"TNewDlg", "NewProjectDlg.htm"},
    {"TOnePalDlg", "SinglePaletteDlg.htm"},
    {"TPreferencesDlg", "PreferencesDlg.htm"},
    {"TQuantizeDlg", "QuantizeColorsDlg.htm"},
    {"TRGBDlg", "EditPaletteDlg.htm"},
    {"TReducecolDlg", "ReduceColorsDlg.htm"},
    {"TResizeFrameDlg", "ResizeImageDlg.htm"},
    {"TSaveAsFramesDlg", "SaveAnimAsSingleImagesDlg.htm"},
    {"TSingleDotSpacingDlg", "SingleDotSpacingDlg.htm"},
    {"TSpacingDlg", "LineDotSpacingDlg.htm"},
    {"TSpinEditForm", "index.htm"},
    {"TSprayDialog", "SprayCanSettingsDlg.htm"},
    {"TStencilDlg", "CreateStencilDlg.htm"},
    {"TTextDlg", "CreateTextDlg.htm"},
    {"TTileMapSetupDlg", "TileMappingSettingsDlg.htm"},
    {"TTileZoomWindow", "TilePaletteDlg.htm"},
    {"TToolCirclePaletteDlg", "Toolbox.htm"},
    {"TToolbox", "Toolbox.htm"},
    {"TTransDlg", "TransparentBrushColorDlg.htm"},
    {"TmagnifyWindow", "Workspace.htm"},
};

} // namespace

// A linear, case-sensitive scan that takes the first matching row; an unknown class gives an empty
// name, which ShowPage answers with the About box.
std::string HelpPage(std::string_view windowClass) {
    for (const PageRow& row : kPages)
        if (windowClass == row.windowClass) return row.page;
    return {};
}

QString HelpClassOf(const QWidget* window) {
    if (!window) return {};
    const QString name = QString::fromLatin1(window->metaObject()->className());
    // lastIndexOf gives -1 when there is no colon, so mid(0) keeps the whole name;
    // "quillet::TMainForm" becomes "TMainForm".
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// The texts come from the text table, with kVersion filled into the version line; OK accepts the
// dialog.
TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle(QString::fromStdString(Text("STRING_CONST.014B")));
    auto* column = new QVBoxLayout(this);
    auto* product = new QLabel(QString::fromStdString(Text("STRING_CONST.100C")), this);
    product->setObjectName("ProductName");
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    auto* version =
        new QLabel(QString::fromStdString(Text("STRING_CONST.shell.about.version", {kVersion})), this);
    version->setObjectName("Version");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(product);
    column->addWidget(version);
    column->addWidget(buttons);
}

// An empty folder falls back to InstalledFolder and an empty opener to QDesktopServices::openUrl;
// as a QObject child of parent, the desk is deleted with it.
THelpDesk::THelpDesk(QWidget* parent, QString folder, UrlOpener open)
    : QObject(parent), parent_(parent), folder_(folder.isEmpty() ? InstalledFolder() : std::move(folder)),
      open_(open ? std::move(open)
                 : UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })) {}

QString THelpDesk::InstalledFolder() {
    const QString data = QString::fromUtf8(QUILLET_DATA_DIR);
    // The pages sit in a "help" folder inside the data folder.
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("help"));
}

bool THelpDesk::ShowPage(const std::string& page) {
    if (!page.empty() && !folder_.isEmpty()) {
        // Only a page name from our table reaches here, but a stray separator must not leave the folder.
        const QString name = QString::fromStdString(page);
        const QFileInfo file(QDir(folder_).filePath(name));
        // A name containing '/' is refused even if the file exists; otherwise the file must be a
        // regular file and the opener must report success for the page to count as shown.
        if (!name.contains(QLatin1Char('/')) && file.isFile() &&
            open_(QUrl::fromLocalFile(file.absoluteFilePath())))
            return true;
    }
    ShowAbout();
    return false;
}

bool THelpDesk::ShowPageFor(const QWidget* window) {
    return ShowPage(HelpPage(HelpClassOf(window).toStdString()));
}

// Only direct children of parent_ that are visible count, so a closed box still waiting for
// deletion is passed over; without a parent a new box is always made.
TAboutBox* THelpDesk::ShowAbout() {
    // One box at a time (a closed one may still wait for its deletion).
    if (parent_)
        for (TAboutBox* open : parent_->findChildren<TAboutBox*>(QString(), Qt::FindDirectChildrenOnly))
            if (open->isVisible()) {
                open->raise();
                open->activateWindow();
                return open;
            }
    // The box has no other owner: WA_DeleteOnClose frees it when it closes, and window modality
    // blocks only the parent's window.
    auto* box = new TAboutBox(parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
    return box;
}

} // namespace quillet
