#pragma once

#include "gateways/PayGatewayItem.h"
#include "pos/options/OptionsContainer.h"
#include "ui/controls/Qorvtreelist.h"

// The kinds of node of the options tree.
enum ETilloraOptionNode : int {
  kOptionNodeRoot = 1,
  kOptionNodeBaseInfo = 2,
  kOptionNodeOperators = 3,
  kOptionNodeOperator = 4,
  kOptionNodePayGateways = 5,
  kOptionNodePayGateway = 6,
  kOptionNodePrinter = 7,
  kOptionNodeHeadOffice = 8,
};

// What a node of the options tree carries: its kind first.
class CTilloraTreeOptionNodeData : public CQorvTreeNodeData {
 public:
  explicit CTilloraTreeOptionNodeData(int kind) : Kind(kind) {}

  const int Kind;
};

// An operator node keeps its own copy of the operator, edited until the options are saved.
class CTilloraOptionTreeOperatorItemNodeData : public CTilloraTreeOptionNodeData {
 public:
  explicit CTilloraOptionTreeOperatorItemNodeData(const COperatorItem& item)
      : CTilloraTreeOptionNodeData(kOptionNodeOperator), Operator(item) {}

  COperatorItem Operator;
};

// A gateway node keeps its own copy of the gateway's settings record.
class CTilloraOptionTreePayGatewayItemNodeData : public CTilloraTreeOptionNodeData {
 public:
  explicit CTilloraOptionTreePayGatewayItemNodeData(const CPayGatewayItem& item)
      : CTilloraTreeOptionNodeData(kOptionNodePayGateway), Gateway(item) {}

  CPayGatewayItem Gateway;
};
