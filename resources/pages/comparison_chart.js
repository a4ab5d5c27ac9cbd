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

// A percentage of the peak as the tooltip says it: one decimal, or two
// significant digits below 0.1%.
function percentText(value) {
	return (value >= 0.1 || value === 0 ? value.toFixed(1) : value.toPrecision(2)) + '%';
}

// The axis tooltip of a view whose lines are not the counts themselves (a
// logarithmic axis leaves the days of 0 out, percentages stand for counts):
// the day, then each video's count that day from its series' "counts", after
// its percentage of the peak where the line has one. Texts go in escaped.
function comparisonTooltip(option) {
	var escape = echarts.format.encodeHTML;
	return function (params) {
		var items = Array.isArray(params) ? params : [params];
		if (items.length === 0) {
			return '';
		}
		var lines = [escape(String(items[0].axisValueLabel))];
		items.forEach(function (item) {
			var series = option.series[item.seriesIndex];
			var count = series.counts[item.dataIndex];
			// As ECharts writes the counts of the plain view: 9,000,000.
			var shown = escape(echarts.format.addCommas(count === undefined ? '-' : count));
			if (series.percentOfPeak && typeof item.value === 'number' && isFinite(item.value)) {
				shown = percentText(item.value) + '（' + shown + '）';
			}
			lines.push(item.marker + escape(String(item.seriesName)) + ': ' + shown);
		});
		return lines.join('<br/>');
	};
}

// The option, which is JSON, with the functions it cannot carry: the value
// axis' labels in 万 and 亿 unless the option words them itself, and the
// tooltip of a view whose series carry their counts.
function comparisonOption(option) {
	option.yAxis.axisLabel = option.yAxis.axisLabel || {};
	if (!option.yAxis.axisLabel.formatter) {
		option.yAxis.axisLabel.formatter = chineseAxisNumber;
	}
	if (option.series.some(function (series) { return series.counts; })) {
		option.tooltip.formatter = comparisonTooltip(option);
	}
	return option;
}
