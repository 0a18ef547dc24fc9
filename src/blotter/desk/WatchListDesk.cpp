/*
 * Checks each watch-list change locally, builds one PortfolioRequest for it and sends it through
 * sendOut, which turns a failed send into a reply the user can read. The desk keeps no lists
 * itself: the caller passes in what is needed for the checks, and a refusal returns before
 * anything is built or sent. The gate is held by reference and must outlive the desk.
 */
#include "blotter/desk/WatchListDesk.h"

#include "blotter/desk/DeskSend.h"
#include "blotter/service/WatchLists.h"

#include "blotter.pb.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <utility>

namespace {

const QString kError = QStringLiteral("Error");

}  // namespace

WatchListDesk::WatchListDesk(const OutGate& gate, Text user, Text newId)
    : gate_(gate), user_(std::move(user)), newId_(std::move(newId)) {
    // An empty newId falls back to the global generator, so snapshot and addAsset can call newId_
    // unchecked.
    if (!newId_)
        newId_ = [] { return IDGenerator::getID(); };
}

// The round trip through QString is there for trimmed(): " ana " becomes "ana", and a name of
// blanks becomes empty, which addAsset refuses.
std::string WatchListDesk::user() const {
    return user_ ? QString::fromStdString(user_()).trimmed().toStdString() : std::string();
}

DeskReply WatchListDesk::sendOut(const google::protobuf::Message& request, const char* what, DeskReply notSent) {
    QString why;
    if (desk::send(gate_, request, what, nullptr, &why))
        return DeskReply::ok();
    // Set here because a caller may pass a default-made reply, or one that carries only its own
    // title and text.
    notSent.status = DeskReply::Status::NotSent;
    // Never dropped with only a log line: the user reads why the change did not go.
    if (notSent.text.isEmpty()) {
        // A text from the caller wins, as in deleteList. Without one the user sees the reason from
        // desk::send, or the fixed sentence when there is no reason.
        notSent.title = kError;
        notSent.text = why.isEmpty() ? QString::fromUtf8("El cambio no llegó al servidor.") : why;
    }
    return notSent;
}

DeskReply WatchListDesk::snapshot() {
    messages::PortfolioRequest request;
    request.set_statusportfolio(messages::SNAPSHOT_PORTFOLIO);
    // A snapshot belongs to no single window, so it carries a fresh id, where newList and
    // deleteList carry the window's.
    request.set_marketdatacontrollerid(newId_());
    request.set_username(user());
    return sendOut(request, "SNAPSHOT_PORTFOLIO");
}

DeskReply WatchListDesk::newList(const WatchLists& lists, const std::string& name, const std::string& controllerId) {
    if (lists.isNameTaken(name))
        return DeskReply::refused(kError, QStringLiteral("El nombre del portafolio ya existe"));
    messages::PortfolioRequest request;
    request.set_statusportfolio(messages::NEW_PORTFOLIO);
    request.set_username(user());
    request.set_marketdatacontrollerid(controllerId);
    request.set_nameportfolio(name);
    return sendOut(request, "NEW_PORTFOLIO");
}

DeskReply WatchListDesk::addAsset(const AddAssetForm& form) {
    const QString symbol = form.symbol.trimmed();
    // Read once, so the name checked below is the very one that is sent.
    const std::string name = user();
    // Nothing goes out half made: every part of the request must be there.
    if (symbol.isEmpty() || !form.market || !form.settlType || name.empty())
        return DeskReply::refused(kError, symbol.isEmpty()
                                              ? QString::fromUtf8("Instrumento vacío")
                                              : QStringLiteral("Faltan datos para agregar el instrumento"));
    // Only a match on all three texts is a duplicate: the same symbol with another settlement or
    // market is a new row. The comparison is case-sensitive and uses the trimmed symbol.
    for (const Listed& row : form.listed)
        if (row.symbol == symbol && row.settlType == form.settlText && row.market == form.marketText)
            return DeskReply::refused(kError, QString::fromUtf8("El instrumento ya está en el portafolio"));

    messages::PortfolioRequest request;
    request.set_statusportfolio(messages::ADD_ASSET);
    request.set_nameportfolio(form.list);
    request.set_username(name);
    auto* asset = request.mutable_asset();
    asset->set_symbol(symbol.toStdString());
    asset->set_securityexchange(*form.market);
    auto* statistic = asset->mutable_statistic();
    statistic->set_symbol(symbol.toStdString());
    statistic->set_id(newId_());
    statistic->set_securityexchange(*form.market);
    statistic->set_settltype(*form.settlType);
    // A given fundType overrides the form's securityType, which otherwise goes out as it is, CS by
    // default.
    statistic->set_securitytype(form.fundType ? *form.fundType : form.securityType);
    return sendOut(request, "ADD_ASSET");
}

DeskReply WatchListDesk::removeAsset(const std::string& list, const std::optional<messages::Statistic>& row,
                                     const QString& symbol) {
    // The chosen row is copied whole into the request, so its id goes back as the list holds it.
    // Only the asset's own symbol comes from the argument; its exchange is taken from the row.
    if (!row)
        return DeskReply::refused(kError, QStringLiteral("Symbolo no selecionado"));
    messages::PortfolioRequest request;
    request.set_statusportfolio(messages::REMOVE_ASSET);
    request.set_nameportfolio(list);
    request.set_username(user());
    auto* asset = request.mutable_asset();
    *asset->mutable_statistic() = *row;
    asset->set_symbol(symbol.toStdString());
    asset->set_securityexchange(row->securityexchange());
    return sendOut(request, "REMOVE_ASSET");
}

QString WatchListDesk::goneText(const QString& name) {
    return QString::fromUtf8("El portafolio \"%1\" ya no existe: no se envió nada").arg(name);
}

DeskReply WatchListDesk::deleteList(const QString& name, const std::string& controllerId,
                                    const std::function<bool()>& confirm, const std::function<bool()>& listed) {
    // Both refusals come before the question, so the user is not asked to confirm a deletion that
    // cannot happen. The comparison with the principal list ignores case: "PRINCIPAL" is refused
    // too.
    if (name.trimmed().isEmpty())
        return DeskReply::refused(kError, QString::fromUtf8("Portafolio inválido."));
    if (name.compare(QString::fromLatin1(WatchLists::kPrincipal), Qt::CaseInsensitive) == 0)
        return DeskReply::refused(QStringLiteral("No permitido"),
                                  QStringLiteral("No puedes eliminar el portafolio Principal."));
    // Without a confirm callback the deletion goes on unasked.
    if (confirm && !confirm())
        return DeskReply::declined();
    // The answer acts on the list as it is now, or on nothing.
    if (listed && !listed())
        return DeskReply::refused(QStringLiteral("Eliminar portafolio"), goneText(name));
    messages::PortfolioRequest request;
    request.set_statusportfolio(messages::DELETE_PORTFOLIO);
    request.set_nameportfolio(name.toStdString());
    request.set_username(user());
    // A blank id leaves the field unset. The trimming serves only this test: any other id is sent
    // unchanged.
    if (!QString::fromStdString(controllerId).trimmed().isEmpty())
        request.set_marketdatacontrollerid(controllerId);
    return sendOut(request, "DELETE_PORTFOLIO",
                   DeskReply::notSent(kError, QStringLiteral("No se pudo eliminar el portafolio.")));
}
