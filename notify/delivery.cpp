#include "notify/delivery.h"

namespace trevolan::notify {

const char* statusName(DeliveryStatus status) {
    switch (status) {
    case DeliveryStatus::Delivered:
        return "Delivered";
    case DeliveryStatus::NoBus:
        return "NoBus";
    case DeliveryStatus::NoService:
        return "NoService";
    case DeliveryStatus::Failed:
        return "Failed";
    case DeliveryStatus::Refused:
        return "Refused";
    }
    return "?";
}

}  // namespace trevolan::notify
