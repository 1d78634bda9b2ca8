#pragma once

#include "platform/a11y/AccessibleWalk.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

// The session's accessibility bus through a connection of its own, as an accessibility
// tree. Calls block for a bounded time: it belongs on a worker thread, which owns it.
class AtspiBus final : public AccessibleTree
{
public:
    // address: the bus to use; empty to ask the session bus for a running one. Gives up
    // after a short time; isConnected() then says false.
    explicit AtspiBus(QString address, const std::atomic<bool>* stop = nullptr);
    ~AtspiBus() override;
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;

    bool isConnected() const;

    // The applications that registered with the bus; at most maxCount.
    std::vector<AccessibleRef> applications(int maxCount);
    // The process behind a connection of the bus; none when unknown.
    std::optional<std::uint32_t> processOf(const QString& service);
    // Whether the object is shown now; none when it does not say.
    std::optional<bool> showing(const AccessibleRef& object);
    // Whether the application reports window-relative positions (GTK 4 does, everywhere).
    bool reportsWindowCoords(const AccessibleRef& application);

    std::optional<AccessibleRef> childAt(const AccessibleRef& object, QPoint point,
                                         AccessibleCoords coords) override;
    std::optional<Rect> extents(const AccessibleRef& object, AccessibleCoords coords) override;
    std::optional<std::uint32_t> role(const AccessibleRef& object) override;
    std::optional<AccessibleRef> parent(const AccessibleRef& object) override;
    std::vector<AccessibleRef> children(const AccessibleRef& object, int maxCount) override;

    // The address of a running accessibility bus that the session bus names; empty when
    // none runs or the question takes longer than timeoutMs.
    static QString SessionBusAddress(int timeoutMs);

private:
    // A method call's reply when it has the expected signature; none otherwise.
    std::optional<QDBusMessage> call(const QString& service, const QString& path,
                                     const QString& interface, const QString& method,
                                     const QVariantList& arguments, const char* signature);
    std::optional<QVariant> property(const AccessibleRef& object, const QString& interface,
                                     const QString& name);

    QString m_name;
    QDBusConnection m_bus;
    const std::atomic<bool>* m_stop;
};
