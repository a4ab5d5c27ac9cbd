// The comparison chart's value axis in 万 (10^4) and 亿 (10^8), every digit of
// the value kept: 12345 is 1.2345万, 300000000 is 3亿. Values under 10000,
// fractions and integers too large to be exact stay as JavaScript writes them.
function chineseAxisNumber(value) {
	if (typeof value !== 'number' || Math.floor(value) !== value || Math.abs(value) < 10000 ||
		Math.abs(value) > 9007199254740991) {
		return String(value);
	}
	var digits = String(Math.abs(value));
	var shift = digits.length > 8 ? 8 : 4;
	var fraction = digits.slice(digits.length - shift).replace(/0+$/, '');
	return (value < 0 ? '-' : '') + digits.slice(0, digits.length - shift) + (fraction ? '.' + fraction : '') +
		(shift === 8 ? '亿' : '万');
}

// The option, which is JSON, with the functions it cannot carry.
function comparisonOption(option) {
	option.yAxis.axisLabel = option.yAxis.axisLabel || {};
	option.yAxis.axisLabel.formatter = chineseAxisNumber;
	return option;
}
