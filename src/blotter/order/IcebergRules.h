#pragma once

// The visible quantity of an iceberg order, as each path that sends one works it out. The
// three differ and each is what its screen has always sent; they are kept side by side so
// that a change to one is made knowing the others.
namespace IcebergRules {

// The ticket's new order and pre-typed order (OrderBuilder::formToOrder): the larger of
// quantity * percent / 100 and a tenth of the quantity, rounded up, never above the
// quantity and inside int32; 0 when that comes to nothing.
double ticketVisible(double quantity, double percent);

// An order pasted from a spreadsheet (OrdersHelper::createOrderFromString), for a percent
// above zero: quantity * percent / 100 in whole units cut toward zero, the largest int32 at
// most.
double pastedVisible(double quantity, double percent);

// The blotter's replace (OrderDesk::replace): quantity * percent / 100 rounded half up, plus
// one.
double replaceVisible(double quantity, double percent);

}  // namespace IcebergRules
