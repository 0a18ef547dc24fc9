#include "blotter/order/BestHitPricing.h"

#include <stdexcept>

PriceResult BestHitPricing::bestActions(const PricingInput&) { throw std::logic_error("not yet"); }
PriceResult BestHitPricing::hitActions(const PricingInput&) { throw std::logic_error("not yet"); }
